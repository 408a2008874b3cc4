# The page and end-to-end layers as scripts/test and scripts/soak run them.
# Sourced, not run; $here is the repository root.

# The files that take longest start first (files start in the order given),
# so none of them is left running alone at the end while the other workers
# idle; the rest start in name order. The order is that of their measured wall
# times in whole-layer runs, longest first.
e2e_first=(explorer project plugin_manager layout draft_previews inscribe_tool
           assistant_wallet_currency_tools calvane_plugin plugins ai_terminal bundle help
           builder_walk assistant_file_explorer_tools hostile_input canvas bridge_pages
           mcp_connections dock_gestures item_info wallet_import_dialog ai_settings dock
           ai_browser ordinals metamask_agent_wallet)

# Runs the end-to-end files side by side, as many at once as the machine has
# cores (ZANTRO_E2E_JOBS=N says otherwise), each with its own driver, port,
# data folder and virtual display (webdriver.js starts one per program, so one
# file's pointer gestures never reach another's window). The xvfb-run display
# serves the few files that start the program without the driver. A test still
# running after 15 minutes fails as timed out, so one stuck file cannot stall
# the layer. (No --test-force-exit: it ended the runner before its reporters
# had written the summary, and the layer then counted as one failure.)
# $1: the TAP report.
run_e2e() {
  local tap="$1" jobs="${ZANTRO_E2E_JOBS:-$(nproc)}"
  (cd "$here/tests/e2e" || exit 1
   local files=() name file
   for name in "${e2e_first[@]}"; do [ -f "$name.test.js" ] && files+=("$name.test.js"); done
   for file in *.test.js; do [[ " ${files[*]} " == *" $file "* ]] || files+=("$file"); done
   xvfb-run -a -s "-screen 0 1920x1080x24" \
     node --test --test-concurrency="$jobs" --test-timeout=900000 \
          --test-reporter=spec --test-reporter-destination=stdout \
          --test-reporter=tap --test-reporter-destination="$tap" "${files[@]}")
}

# "passed failed" from an end-to-end TAP report; a test cut short (its file
# died, or it was cancelled) is a failure, and no report is one failure.
e2e_counts() {
  local p f c
  p=$(grep -sE '^# pass [0-9]+' "$1" | awk '{print $3}')
  f=$(grep -sE '^# fail [0-9]+' "$1" | awk '{print $3}')
  c=$(grep -sE '^# cancelled [0-9]+' "$1" | awk '{print $3}')
  if [ -n "$p" ] && [ -n "$f" ]; then echo "$p $((f + ${c:-0}))"; else echo "0 1"; fi
}

# Runs Vitest over web/src, writing its JSON report to $1.
run_vitest() {
  (cd "$here/web" && npx --no-install vitest run --reporter=default --reporter=json --outputFile="$1")
}

# "passed failed" from a Vitest JSON report; a test file that failed without a
# failed test (it did not load) is one failure, and no report is one failure.
# (The report's failed-suite count also counts the describe blocks around a
# failed test, so adding it counted one failure two or three times.)
vitest_counts() {
  if [ -f "$1" ]; then
    node -e 'const r=JSON.parse(require("fs").readFileSync(process.argv[1],"utf8"));
      const broken=r.testResults.filter((f)=>f.status==="failed"&&!f.assertionResults.some((a)=>a.status==="failed")).length;
      console.log(r.numPassedTests, r.numFailedTests + broken)' "$1"
  else
    echo "0 1"
  fi
}
