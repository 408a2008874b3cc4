// The "Inscribe Tool (BTC)" panel: content, wallet, destination, costs and
// the one main button that moves the session's job to its next state. It
// shows the page-wide session, so closing the panel loses nothing.
import { useEffect, useRef, useState, type DragEvent } from "react";
import { invoke } from "../../invoke";
import type { AgentWallet } from "../../agentWallets/walletPresentation";
import {
  acceptFiles,
  clampFeeRate,
  connectAiWallet,
  connectBrowserWallet,
  executeInscription,
  inscribeSession,
  prepareInscription,
  useInscribeSession,
  type InscribeSession,
  type InscribeState,
} from "./inscribeSession";
import {
  browserSigner,
  costLines,
  inscriptionCount,
  mainButton,
  offersDiscard,
  offersWalletCancel,
  resultTransaction,
  type SignerChoice,
} from "./inscribePanelModel";
import "./BitcoinInscribeTool.css";

const readyInscriptionWallet = (wallet: AgentWallet) =>
  wallet.provider === "xverse" && wallet.network === "bitcoin-mainnet" && wallet.status === "ready";

export interface BitcoinInscribeToolProps {
  session?: InscribeSession;
  /** Where the content is uploaded, named in the note under step 2. */
  serviceHost?: string;
}

function FileChooser({ state, session, images }: { state: InscribeState; session: InscribeSession; images: boolean }) {
  const input = useRef<HTMLInputElement>(null);
  const bulk = state.mode === "bulk";
  const take = (list: FileList | null) => {
    if (!list) return;
    session.setState({ files: acceptFiles(Array.from(list), images, state.mode) });
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    take(event.dataTransfer.files);
  };
  const names = state.files.map((file) => file.name).join(", ");
  return (
    <div className="zantro-inscribe-drop" onDragOver={(event) => event.preventDefault()} onDrop={onDrop}>
      <input
        ref={input}
        type="file"
        hidden
        multiple={bulk}
        onChange={(event) => {
          take(event.target.files);
          event.target.value = "";
        }}
      />
      <button type="button" onClick={() => input.current?.click()}>
        {bulk ? "Choose files" : "Choose file"}
      </button>
      <span>{names !== "" ? names : bulk ? "No files selected" : "No file selected"}</span>
    </div>
  );
}

export function BitcoinInscribeTool({ session = inscribeSession(), serviceHost = "the Vorlix Inscribe API" }: BitcoinInscribeToolProps) {
  const state = useInscribeSession(session);
  const [aiWallets, setAiWallets] = useState<AgentWallet[]>([]);
  const [signer, setSigner] = useState<SignerChoice>(() => session.getState().wallet?.agentWalletId ?? browserSigner);
  // "Image" is the file tab limited to images; the session only knows files and text.
  const [kind, setKind] = useState<"file" | "image" | "text">(state.tab === "text" ? "text" : "file");

  useEffect(() => {
    // A tool that signs only in the browser wallet offers no AI Wallets.
    if (session.options.signers !== "any") return undefined;
    let live = true;
    invoke<unknown>("zantro_agent_wallets_list")
      .then((list) => {
        if (live && Array.isArray(list)) setAiWallets((list as AgentWallet[]).filter(readyInscriptionWallet));
      })
      .catch(() => {
        // Without the list only the browser wallet is offered.
      });
    return () => {
      live = false;
    };
  }, [session]);

  const job = state.job;
  const wallet = state.wallet;
  const aiConnected = !!wallet?.agentWalletId;
  const count = inscriptionCount(state);
  const main = mainButton(state, signer);
  const transaction = resultTransaction(state);
  const aiSigner = signer !== browserSigner;

  const runMain = () => {
    switch (main.action) {
      case "discard":
        void session.discard();
        return;
      case "execute":
        void executeInscription(undefined, undefined, false, session);
        return;
      case "prepare":
        void prepareInscription(undefined, session);
        return;
      case "connect-browser":
        void connectBrowserWallet(false, session);
        return;
      case "connect-ai":
        void connectAiWallet(signer, session);
    }
  };
  const connect = () => (aiSigner ? void connectAiWallet(signer, session) : void connectBrowserWallet(false, session));

  const chooseKind = (next: "file" | "image" | "text") => {
    setKind(next);
    session.setState({ tab: next === "text" ? "text" : "file", files: next === "image" ? state.files.filter((file) => file.type.startsWith("image/")) : state.files });
  };
  const chooseMode = (mode: "single" | "bulk") =>
    session.setState({ mode, files: mode === "single" ? state.files.slice(0, 1) : state.files });

  return (
    <div className="zantro-bitcoin-inscribe">
      <label className="zantro-inscribe-field">
        Network
        <select disabled value="mainnet">
          <option value="mainnet">Bitcoin Mainnet</option>
        </select>
      </label>
      {aiWallets.length > 0 && (
        <label className="zantro-inscribe-field">
          Signing wallet
          <select
            value={signer}
            disabled={job !== null}
            onChange={(event) => {
              setSigner(event.target.value);
              session.setState({ wallet: null, destination: "" });
            }}
          >
            <option value={browserSigner}>Xverse · Browser wallet</option>
            {aiWallets.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {`AI Wallet · ${entry.name}`}
              </option>
            ))}
          </select>
        </label>
      )}
      {aiConnected && <p className="zantro-inscribe-note">AI Wallet · Local signing · No browser approval</p>}

      <div className="zantro-inscribe-wallet">
        <strong>{wallet ? (aiConnected ? "AI Wallet connected" : "Xverse connected") : "Wallet not connected"}</strong>
        {state.step === 1 && (
          <button type="button" disabled={job !== null || state.busy} onClick={connect}>
            {aiSigner ? (wallet ? "Reconnect AI Wallet" : "Connect AI Wallet") : wallet ? "Reconnect Xverse" : "Connect Xverse"}
          </button>
        )}
        {wallet && (
          <>
            <div>{`Ordinals address: ${wallet.ordinalsAddress}`}</div>
            <div>{`Payment address: ${wallet.paymentAddress}`}</div>
          </>
        )}
      </div>

      {state.step === 1 ? (
        <section className="zantro-inscribe-step">
          <label className="zantro-inscribe-field">
            Content type
            <select value={kind} onChange={(event) => chooseKind(event.target.value as "file" | "image" | "text")}>
              <option value="file">File</option>
              <option value="image">Image</option>
              <option value="text">Text</option>
            </select>
          </label>
          <label className="zantro-inscribe-field">
            Mode
            <select value={state.mode} onChange={(event) => chooseMode(event.target.value as "single" | "bulk")}>
              <option value="single">Single</option>
              <option value="bulk">Bulk</option>
            </select>
          </label>
          {state.tab === "text" ? (
            <textarea
              aria-label="Inscription text"
              placeholder={state.mode === "bulk" ? "One inscription per line" : "Enter inscription text"}
              value={state.text}
              onChange={(event) => session.setState({ text: event.target.value })}
            />
          ) : (
            <FileChooser state={state} session={session} images={kind === "image"} />
          )}
          <p className="zantro-inscribe-count">{`${count} ${count === 1 ? "inscription" : "inscriptions"}`}</p>
          <button type="button" disabled={count === 0} onClick={() => session.setState({ step: 2 })}>
            Continue
          </button>
        </section>
      ) : (
        <section className="zantro-inscribe-step">
          <label className="zantro-inscribe-field">
            Destination address
            <input
              placeholder="bc1p…"
              value={state.destination}
              disabled={job !== null}
              onChange={(event) => session.setState({ destination: event.target.value })}
            />
          </label>
          <label className="zantro-inscribe-field">
            Fee rate (sat/vB)
            {session.options.feeRate === "editable" ? (
              <input
                type="number"
                min={1}
                max={500}
                value={String(state.feeRate)}
                disabled={job !== null}
                onChange={(event) => session.setState({ feeRate: clampFeeRate(event.target.value) })}
              />
            ) : (
              <input value={String(state.feeRate)} disabled readOnly />
            )}
          </label>
          {session.options.feeRate === "fixed" && <p className="zantro-inscribe-note">Fixed at 1 sat/vB. If needed, wait or retry later.</p>}
          <dl className="zantro-inscribe-costs">
            {costLines(state).map((line) => (
              <div key={line.label}>
                <dt>{line.label}</dt>
                <dd>{line.value}</dd>
              </div>
            ))}
          </dl>
          {job && (
            <div className="zantro-inscribe-job">
              <div>{`Job: ${job.id}`}</div>
              {!job.result && (
                <>
                  <div>{`Payment: ${job.wallet.paymentAddress}`}</div>
                  <div>Review the destination and total. Signing authorizes the commit and reveal broadcasts.</div>
                </>
              )}
              {job.commitTxid && <div>{`Commit: ${job.commitTxid}`}</div>}
              {job.result && (
                <>
                  <div>Inscription complete</div>
                  {(Array.isArray(job.result.inscriptionIds) ? (job.result.inscriptionIds as string[]) : []).map((id) => (
                    <div key={id} className="zantro-inscribe-id">
                      {id}
                    </div>
                  ))}
                  {transaction && (
                    <button type="button" onClick={() => void session.openExplorer(transaction)}>
                      View transaction
                    </button>
                  )}
                </>
              )}
            </div>
          )}
          <div className="zantro-inscribe-actions">
            <button type="button" disabled={job !== null || state.busy} onClick={() => session.setState({ step: 1 })}>
              Back
            </button>
            {offersDiscard(state) && (
              <button type="button" disabled={state.busy} onClick={() => void session.discard()}>
                Discard preparation
              </button>
            )}
            <button type="button" className="zantro-inscribe-main" disabled={main.disabled || state.busy} onClick={runMain}>
              {main.label}
            </button>
          </div>
          <p className="zantro-inscribe-note">
            {`Content is uploaded to ${serviceHost} to build the inscription. Use your Xverse payment address for funding and your Ordinals address for inscriptions.`}
          </p>
        </section>
      )}

      {state.busy && state.status !== "" && (
        <p className="zantro-inscribe-status" role="status">
          {state.status}
        </p>
      )}
      {offersWalletCancel(state) && (
        <button type="button" onClick={() => void session.cancelWalletRequest()}>
          Cancel wallet request
        </button>
      )}
      {state.error !== "" && (
        <p className="zantro-inscribe-error" role="alert">
          {state.error}
        </p>
      )}
    </div>
  );
}
