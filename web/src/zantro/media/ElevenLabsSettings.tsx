// The ElevenLabs section of the AI API settings: connect a key (tested by the
// back end before it is sealed), choose the capabilities tools may use and
// the daily limits, and see the day's request count. The policy draft stays
// local until Save; nothing of it is kept in the browser.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { errorText } from "../errorText";
import { invoke } from "../invoke";
import { defaultMediaPolicy, elevenLabsClient, mediaCapabilities, type MediaPolicy, type MediaStatus } from "./elevenlabs";

export const mediaProvidersHeading = "Media & Voice Providers";

export function ElevenLabsSettings() {
  const [status, setStatus] = useState<MediaStatus | null>(null);
  const [draft, setDraft] = useState<MediaPolicy>(defaultMediaPolicy);
  const [keyInput, setKeyInput] = useState("");
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    elevenLabsClient.status().then(
      (reply) => {
        if (!mounted.current) return;
        setStatus(reply);
        setDraft(reply.policy);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!mounted.current) return;
        setError(errorText(failure));
        setLoading(false);
      },
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  const configured = status?.configured === true;
  const typedKey = () => {
    const trimmed = keyInput.trim();
    return trimmed === "" ? null : trimmed;
  };

  async function run(action: () => Promise<string | null>) {
    setBusy(true);
    setNotice("");
    setError("");
    try {
      const done = await action();
      if (mounted.current && done) setNotice(done);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  }

  const test = () =>
    run(async () => {
      await elevenLabsClient.test(typedKey());
      return "Connection verified. This test does not generate media.";
    });

  const save = (event: FormEvent) => {
    event.preventDefault();
    void run(async () => {
      const reply = await elevenLabsClient.save(typedKey(), draft);
      setStatus(reply);
      setDraft(reply.policy);
      setKeyInput("");
      return "API key saved securely and connection verified.";
    });
  };

  const disconnect = () =>
    run(async () => {
      await elevenLabsClient.disconnect();
      setKeyInput("");
      const reply = await elevenLabsClient.status();
      setStatus(reply);
      setDraft(reply.policy);
      return "ElevenLabs disconnected.";
    });

  const dashboard = (provider: string) =>
    run(async () => {
      await invoke("open_api_dashboard", { provider });
      return null;
    });

  const toggle = (id: string, checked: boolean) =>
    setDraft((current) => ({
      ...current,
      enabled: checked ? [...current.enabled, id] : current.enabled.filter((entry) => entry !== id),
    }));

  return (
    <section className="zantro-elevenlabs" aria-label="ElevenLabs API settings" style={{ maxWidth: 760 }}>
      <header className="zantro-elevenlabs-header">
        <h4>ElevenLabs</h4>
        <span className="zantro-elevenlabs-state">
          {loading ? "Loading…" : configured ? "API key saved" : "Not connected"}
        </span>
      </header>
      <p>Use your own ElevenLabs account for voice and media. Usage is billed by ElevenLabs.</p>
      <form onSubmit={save}>
        <fieldset disabled={loading || busy}>
          <label>
            API Key
            <input
              type="password"
              autoComplete="off"
              maxLength={512}
              required={!configured}
              placeholder={configured ? "Saved API key — enter a replacement" : "Enter ElevenLabs API key"}
              value={keyInput}
              onChange={(event) => {
                setKeyInput(event.target.value);
                setNotice("");
              }}
            />
          </label>
          <div className="zantro-elevenlabs-buttons">
            <button type="button" onClick={() => void test()}>
              Test Connection
            </button>
            <button type="submit">Save</button>
            <button type="button" disabled={!configured} onClick={() => void disconnect()}>
              Disconnect
            </button>
            <button type="button" onClick={() => void dashboard("elevenlabs")}>
              Create API Key ↗
            </button>
            <button type="button" onClick={() => void dashboard("elevenlabs-pricing")}>
              Pricing ↗
            </button>
          </div>
          <details>
            <summary>Available Capabilities &amp; Limits</summary>
            <p>
              Enable the capabilities Zantro tools may use. AI agents also need the corresponding Tool Gateway
              permission. Voice cloning must only use recordings you have permission to clone.
            </p>
            <div className="zantro-elevenlabs-capabilities">
              {mediaCapabilities.map((capability) => (
                <label key={capability.id}>
                  <input
                    type="checkbox"
                    checked={draft.enabled.includes(capability.id)}
                    onChange={(event) => toggle(capability.id, event.target.checked)}
                  />
                  {capability.label}
                </label>
              ))}
            </div>
            <label>
              Media requests per UTC day
              <input
                type="number"
                min={1}
                max={1000}
                value={draft.maxRequestsPerDay}
                onChange={(event) => setDraft({ ...draft, maxRequestsPerDay: event.target.valueAsNumber })}
              />
            </label>
            <label>
              Maximum text characters per request
              <input
                type="number"
                min={1}
                max={10000}
                value={draft.maxTextCharacters}
                onChange={(event) => setDraft({ ...draft, maxTextCharacters: event.target.valueAsNumber })}
              />
            </label>
            <p className="zantro-elevenlabs-count">
              {`Requests today: ${status?.requestsToday ?? 0}. Failed or interrupted requests count toward Zantro’s limit. Set credit limits and endpoint permissions on the ElevenLabs API key for account-level control.`}
            </p>
          </details>
        </fieldset>
      </form>
      <p className="zantro-elevenlabs-small">
        <small>
          Connection testing requires User read access. Capabilities depend on your ElevenLabs plan and key
          permissions. Plugins and agents receive results, never the saved key.
        </small>
      </p>
      {notice && <p role="status">{notice}</p>}
      {error && <p role="alert">{error}</p>}
      {busy && <p>Working…</p>}
    </section>
  );
}
