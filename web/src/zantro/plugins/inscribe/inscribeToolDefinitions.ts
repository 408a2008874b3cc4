// The registry records of the two inscription tools, apart from their
// executor so the registry can load them without the session.
export const inscribeToolDefinitions = [
  {
    id: "inscription.prepare",
    name: "zantro_inscription_prepare",
    label: "Prepare inscription",
    access: "write",
    description:
      "Read the current inscription draft or prepare text, exact File Box paths, or files already selected in Inscribe. Does not sign or broadcast.",
  },
  {
    id: "inscription.create",
    name: "zantro_inscription_create",
    label: "Create inscription",
    access: "write",
    description:
      "Execute an exact prepared inscription job using its existing wallet signing flow, then commit/reveal. This can spend BTC. The bound AI Wallet signs locally; the user must approve personal-wallet signatures through the existing browser bridge.",
  },
] as const;
