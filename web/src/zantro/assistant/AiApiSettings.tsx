// The AI API page: one card per language-model provider to enter, test and
// save a connection, followed by the media providers. A typed key reaches
// the connection store only after a successful test and never browser
// storage; after Save the back end keeps it and the page forgets it.
import { useEffect, useRef, useState, type FormEvent } from "react";
import {
  modelConnection,
  providerLabels,
  savedModel,
  setModelConnection,
  type AiProvider,
  type ModelConnection,
} from "./aiSettingsStore";
import { invoke } from "../invoke";
import { ElevenLabsSettings, mediaProvidersHeading } from "../media/ElevenLabsSettings";
import "./AiApiSettings.css";

const logos: Partial<Record<AiProvider, string>> = {
  openai: "/ai-providers/chatgpt.png",
  claude: "/ai-providers/claude.png",
};

const defaultLocalPort = 11434;
const maxModelLength = 256;

const failureText = (failure: unknown, fallback: string) => (typeof failure === "string" ? failure : fallback);

export function AiProviderCard({ provider }: { provider: AiProvider }) {
  const local = provider === "local";
  const label = providerLabels[provider];
  const held = modelConnection(provider);
  const [model, setModel] = useState(held?.model ?? "");
  const [apiKey, setApiKey] = useState(held?.apiKey ?? "");
  const [port, setPort] = useState(String(held?.localPort ?? defaultLocalPort));
  const [keySaved, setKeySaved] = useState(false);
  const [loading, setLoading] = useState(!local);
  const [working, setWorking] = useState<"test" | "save" | null>(null);
  const [message, setMessage] = useState<{ text: string; error: boolean } | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    if (!local) {
      savedModel(provider).then(
        (saved) => {
          if (!mounted.current) return;
          if (saved) {
            setKeySaved(true);
            setModel((current) => (current === "" ? saved : current));
          }
          setLoading(false);
        },
        (failure: unknown) => {
          if (!mounted.current) return;
          setMessage({ text: failureText(failure, "Could not load the saved connection."), error: true });
          setLoading(false);
        },
      );
    }
    return () => {
      mounted.current = false;
    };
  }, [local, provider]);

  const connection = (): ModelConnection => {
    const key = apiKey.trim();
    return {
      model: model.trim(),
      apiKey: local || key === "" ? null : key,
      localPort: local ? Number(port) : null,
    };
  };

  async function run(kind: "test" | "save") {
    const wanted = connection();
    setWorking(kind);
    setMessage(null);
    try {
      if (kind === "test") {
        await invoke("zantro_ai_test_connection", { provider, ...wanted });
        setModelConnection(provider, wanted);
        if (mounted.current) setMessage({ text: `${label} · ${wanted.model} connected.`, error: false });
      } else {
        await invoke("zantro_ai_save_connection", { provider, model: wanted.model, apiKey: wanted.apiKey });
        setModelConnection(provider, { ...wanted, apiKey: null });
        if (mounted.current) {
          setKeySaved(true);
          setApiKey("");
          setMessage({ text: "API key saved and connection verified.", error: false });
        }
      }
    } catch (failure) {
      const fallback = kind === "test" ? "Connection test failed." : "Could not save the AI connection.";
      if (mounted.current) setMessage({ text: failureText(failure, fallback), error: true });
    } finally {
      if (mounted.current) setWorking(null);
    }
  }

  const openDashboard = async () => {
    try {
      await invoke("open_api_dashboard", { provider });
    } catch {
      if (mounted.current) setMessage({ text: `Could not open the ${label} API keys page.`, error: true });
    }
  };

  // Enter in a field runs the test; Save submits the same form.
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const submitter = (event.nativeEvent as SubmitEvent).submitter as HTMLButtonElement | null;
    void run(submitter?.value === "save" ? "save" : "test");
  };

  const edit = (setter: (value: string) => void) => (event: { target: { value: string } }) => {
    setter(event.target.value);
    setMessage(null);
  };
  const disabled = loading || working !== null;

  return (
    <form className="zantro-ai-api-card" data-provider={provider} onSubmit={submit} aria-label={`${label} connection`}>
      <header className="zantro-ai-api-card-header">
        {local ? <span className="zantro-ai-api-local">Local LLM</span> : <img src={logos[provider]} alt={label} width={132} height={44} />}
      </header>
      <fieldset disabled={disabled}>
        <label>
          Model ID
          <input required maxLength={maxModelLength} value={model} onChange={edit(setModel)} />
        </label>
        {local ? (
          <label>
            Local port (127.0.0.1)
            <input type="number" required min={1} max={65535} value={port} onChange={edit(setPort)} />
          </label>
        ) : (
          <label>
            API Key
            <input
              type="password"
              autoComplete="off"
              required={!keySaved}
              placeholder={keySaved ? "Saved API key" : undefined}
              value={apiKey}
              onChange={edit(setApiKey)}
            />
          </label>
        )}
        <div className="zantro-ai-api-buttons">
          <button type="submit" value="test">
            {working === "test" ? "Testing…" : "Test Connection"}
          </button>
          {!local && (
            <button type="submit" value="save">
              {working === "save" ? "Saving…" : "Save"}
            </button>
          )}
          {!local && (
            <button type="button" className="zantro-link-button" onClick={() => void openDashboard()}>
              Get API Key
            </button>
          )}
        </div>
      </fieldset>
      {message && (
        <p className={message.error ? "zantro-ai-api-error" : "zantro-ai-api-notice"} role={message.error ? "alert" : "status"}>
          {message.text}
        </p>
      )}
    </form>
  );
}

export function AiApiSettings() {
  return (
    <div className="zantro-ai-api-settings">
      <p>Configure API providers and local models for Zantro.</p>
      <h3>Language Models</h3>
      <div className="zantro-ai-api-grid">
        <AiProviderCard provider="openai" />
        <AiProviderCard provider="claude" />
        <AiProviderCard provider="local" />
      </div>
      <h3>{mediaProvidersHeading}</h3>
      <ElevenLabsSettings />
    </div>
  );
}
