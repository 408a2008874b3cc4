// The welcome dialog: Mirel's introduction video and the three first steps,
// each opening its setup dialog. It opens by itself after the start-up
// overlay unless the user ticked "Don’t show again", and whenever Help >
// Meet Mirel asks for it.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type SyntheticEvent } from "react";
import { flushSync } from "react-dom";
import { openSetupEvent, sendWindowEvent, showWelcomeEvent } from "../menu/workspaceEvents";
import "./ZantroWelcome.css";

export const welcomeHiddenKey = "vorlix:zantro:welcome:hidden";
export const welcomeVideo = "/welcome/mirel-introduction.mp4";
export const welcomePoster = "/welcome/mirel-poster.jpg";

type SetupDetail = "ai" | "wallet" | "plugins";

const steps: ReadonlyArray<{ title: string; text: string; button: string; setup: SetupDetail }> = [
  {
    title: "Connect your APIs",
    text:
      "Open Settings → AI API (External Model), choose your provider and model, and save your API key. " +
      "Configure blockchain providers under Wallet Bridge / APIs.",
    button: "Open AI settings",
    setup: "ai",
  },
  {
    title: "Add your wallet",
    text: "Import a wallet address to explore your assets. Keep your seed phrase and private keys in your wallet.",
    button: "Add wallet",
    setup: "wallet",
  },
  {
    title: "Make Zantro yours",
    text:
      "Arrange tools in your workspace. Zantro Pardune includes AI API settings and Terminal. " +
      "Install Zantro AI separately to add AI tools, Browser, Builder and Scheduler.",
    button: "Manage plugins",
    setup: "plugins",
  },
];

// Browser storage may be refused (private mode, a full disk): then the
// welcome simply counts as not hidden and the tick is not remembered.
export function readWelcomeHidden(): boolean {
  try {
    return window.localStorage.getItem(welcomeHiddenKey) === "1";
  } catch {
    return false;
  }
}

function writeWelcomeHidden(hidden: boolean): void {
  try {
    if (hidden) window.localStorage.setItem(welcomeHiddenKey, "1");
    else window.localStorage.removeItem(welcomeHiddenKey);
  } catch {
    // ignored: see readWelcomeHidden
  }
}

// The web view's media player cannot read from the program's own `app:`
// scheme (it refuses such a source at once), although fetch can and a blob:
// URL of the same bytes plays. So the video element starts without a source;
// when the user asks to play (its play control or the label button) the
// video is fetched once and handed to the player as a blob: URL, freed again
// when the dialog closes. Until then nothing of it is loaded.
type VideoLoad = { state: "idle" } | { state: "loading"; abort: AbortController } | { state: "ready"; url: string };

export function ZantroWelcome() {
  const [hidden, setHidden] = useState(readWelcomeHidden);
  const [open, setOpen] = useState(() => !readWelcomeHidden());
  const [videoFailed, setVideoFailed] = useState(false);
  const dialogRef = useRef<HTMLDialogElement>(null);
  const videoRef = useRef<HTMLVideoElement>(null);
  const skipRef = useRef<HTMLButtonElement>(null);
  const videoLoad = useRef<VideoLoad>({ state: "idle" });

  // Pauses the video, stops a fetch still under way and frees the blob.
  const releaseVideo = useCallback(() => {
    videoRef.current?.pause();
    const load = videoLoad.current;
    if (load.state === "loading") load.abort.abort();
    if (load.state === "ready") URL.revokeObjectURL(load.url);
    videoLoad.current = { state: "idle" };
  }, []);

  const close = useCallback(() => {
    releaseVideo();
    setOpen(false);
  }, [releaseVideo]);

  const playFromBlob = useCallback(async (video: HTMLVideoElement) => {
    if (videoLoad.current.state !== "idle") return;
    const abort = new AbortController();
    const load: VideoLoad = { state: "loading", abort };
    videoLoad.current = load;
    let current: VideoLoad = load;
    try {
      const response = await fetch(welcomeVideo, { signal: abort.signal });
      if (!response.ok) throw new Error(`welcome video: HTTP ${response.status}`);
      const bytes = await response.blob();
      if (videoLoad.current !== load) return; // closed meanwhile
      const ready: VideoLoad = { state: "ready", url: URL.createObjectURL(new Blob([bytes], { type: "video/mp4" })) };
      videoLoad.current = ready;
      current = ready;
      video.src = ready.url;
      await video.play();
    } catch (error) {
      // A pause before playback began aborts play(); that is the user's choice, not a failure.
      if (error instanceof DOMException && error.name === "AbortError") return;
      if (videoLoad.current !== current) return;
      releaseVideo();
      setVideoFailed(true);
    }
  }, [releaseVideo]);

  useEffect(() => {
    const onShow = () => {
      setHidden(readWelcomeHidden());
      setOpen(true);
    };
    window.addEventListener(showWelcomeEvent, onShow);
    return () => window.removeEventListener(showWelcomeEvent, onShow);
  }, []);

  // A layout clean-up runs before React lets go of the video element, so
  // the introduction never keeps playing after the dialog is gone.
  useLayoutEffect(() => releaseVideo, [releaseVideo]);

  useEffect(() => {
    const dialog = dialogRef.current;
    if (!dialog || !open) return;
    if (!dialog.open) {
      if (typeof dialog.showModal === "function") dialog.showModal();
      else dialog.setAttribute("open", "");
    }
    skipRef.current?.focus();
    return () => {
      if (dialog.open && typeof dialog.close === "function") dialog.close();
      else dialog.removeAttribute("open");
    };
  }, [open]);

  if (!open) return null;

  const openSetup = (setup: SetupDetail) => {
    flushSync(close);
    sendWindowEvent(openSetupEvent, setup);
  };

  const toggleHidden = (event: SyntheticEvent<HTMLInputElement>) => {
    const checked = event.currentTarget.checked;
    setHidden(checked);
    writeWelcomeHidden(checked);
  };

  // The browser's own cancel would close the dialog behind React's back and
  // leave the video playing; Escape runs the same close as "Skip".
  const onCancel = (event: SyntheticEvent) => {
    event.preventDefault();
    close();
  };
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    close();
  };

  const failVideo = () => {
    releaseVideo();
    setVideoFailed(true);
  };
  // The player's own attempt at the `app:` source fails once play is asked
  // for; that failure is expected while the blob takes over. A failure with
  // the blob in place (or before any play) still brings the poster.
  // The player's own error events count only once the blob is its source:
  // a load replaced while the blob is fetched is no failure.
  const onVideoError = () => {
    if (videoLoad.current.state === "loading") return;
    if (videoLoad.current.state === "ready" && !videoRef.current?.currentSrc.startsWith("blob:")) return;
    failVideo();
  };
  const playIntroduction = () => {
    if (videoRef.current) void playFromBlob(videoRef.current);
  };

  return (
    <dialog
      ref={dialogRef}
      className="zantro-welcome"
      aria-modal="true"
      aria-labelledby="zantro-welcome-title"
      aria-describedby="zantro-welcome-intro"
      onCancel={onCancel}
      onKeyDown={onKeyDown}
    >
      <header className="zantro-welcome-header">
        <span className="zantro-welcome-badge">ZANTRO DESKTOP · 1.3.2</span>
        <button ref={skipRef} type="button" className="zantro-welcome-skip" onClick={close} autoFocus>
          Skip
        </button>
      </header>
      <div className="zantro-welcome-body">
        <div className="zantro-welcome-media">
          {videoFailed ? (
            <img className="zantro-welcome-poster" src={welcomePoster} alt="Mirel, your Vorlix Zantro guide" />
          ) : (
            <video
              ref={videoRef}
              className="zantro-welcome-video"
              controls
              playsInline
              preload="none"
              poster={welcomePoster}
              aria-label="Meet Mirel — play introduction"
              onError={onVideoError}
              onPlay={(event) => void playFromBlob(event.currentTarget)}
            />
          )}
          {!videoFailed && (
            <button type="button" className="zantro-welcome-media-label" onClick={playIntroduction}>
              Meet Mirel — play introduction
            </button>
          )}
        </div>
        <div className="zantro-welcome-content">
          <p className="zantro-welcome-eyebrow">MEET MIREL</p>
          <h2 id="zantro-welcome-title">Welcome to your workspace.</h2>
          <p id="zantro-welcome-intro">I’m Mirel, your guide to Vorlix Zantro. Let’s get you ready.</p>
          <ol className="zantro-welcome-steps">
            {steps.map((step) => (
              <li key={step.setup}>
                <h3>{step.title}</h3>
                <p>{step.text}</p>
                <button type="button" onClick={() => openSetup(step.setup)}>
                  {step.button}
                </button>
              </li>
            ))}
          </ol>
          <p className="zantro-welcome-note">
            Model providers may charge for API usage. You can reopen this introduction from Help → Meet Mirel.
          </p>
        </div>
      </div>
      <footer className="zantro-welcome-footer">
        <label>
          <input type="checkbox" checked={hidden} onChange={toggleHidden} /> Don’t show again
        </label>
        <button type="button" className="zantro-welcome-start" onClick={close}>
          Start exploring
        </button>
      </footer>
    </dialog>
  );
}
