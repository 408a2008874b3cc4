;; One forecast day of the Tessuro scenario analyzer. The base follows the
;; chosen method (0 the historical mean, 1 geometric daily growth from the
;; current value, 2 the linear trend from the current value); the daily
;; scenario adjustment then compounds over the days. Powers come from the page.
(module
  (import "math" "pow" (func $pow (param f64 f64) (result f64)))
  (func (export "forecast")
    (param $mode i32) (param $current f64) (param $mean f64) (param $slope f64)
    (param $growth f64) (param $scenario f64) (param $day f64) (result f64)
    (local $base f64)
    (if (i32.eqz (local.get $mode))
      (then (local.set $base (local.get $mean)))
      (else
        (if (i32.eq (local.get $mode) (i32.const 1))
          (then
            (local.set $base
              (f64.mul (local.get $current)
                       (call $pow (f64.add (f64.const 1) (local.get $growth)) (local.get $day)))))
          (else
            (local.set $base
              (f64.add (local.get $current) (f64.mul (local.get $slope) (local.get $day))))))))
    (f64.mul (local.get $base)
             (call $pow (f64.add (f64.const 1) (local.get $scenario)) (local.get $day)))))
