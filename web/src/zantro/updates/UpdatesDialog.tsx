// Settings > Zantro Updates: the running version and the check button. The
// dialog stays open after a check so that it can be repeated.
import { useEffect, useState } from "react";
import { checkForUpdates, readAppVersion } from "./zantroUpdater";

export function ZantroUpdates() {
  const [version, setVersion] = useState("...");
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    let live = true;
    void readAppVersion().then((read) => live && setVersion(read));
    return () => {
      live = false;
    };
  }, []);

  const check = () => {
    setChecking(true);
    void checkForUpdates().finally(() => setChecking(false));
  };

  return (
    <div className="zantro-updates">
      <img className="zantro-updates-icon" src="/app-icon.png" alt="" width={42} height={42} />
      <p className="zantro-updates-product">Vorlix Zantro Desktop Dravenko</p>
      <p className="zantro-updates-version">Current version: {version}</p>
      <button type="button" className="zantro-updates-check" onClick={check} disabled={checking}>
        Check for Updates
      </button>
    </div>
  );
}
