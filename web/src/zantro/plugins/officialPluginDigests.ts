// Written by web/scripts/packPlugins.mjs from the embedded packages; edit the
// packages and run it again rather than editing this list.
export const officialPluginDigests = {
  "releases": [
    {
      "id": "zantro-ai",
      "version": "1.0.0",
      "license": "Vorlix Zantro AI Package License 1.0",
      "sha256": [
        "5f3d5440f44edbb992c28ddac64df8d9e19510856ef506ba756d8300e5c7d225"
      ]
    },
    {
      "id": "tessuro",
      "version": "0.1.0-dev",
      "license": "Vorlix Tessuro Package License 1.0",
      "sha256": [
        "3e955259d5e6987ebf5adc3357df6eac1b229db7a584c7261efbea4a5fc02fa9"
      ]
    },
    {
      "id": "calvane",
      "version": "0.1.0-dev",
      "license": "Vorlix Calvane Package License 1.0",
      "sha256": [
        "d2369ca68078a55fe7c90aa20747e5183849ecf395dbeb9a6e0f86646458b436"
      ]
    }
  ]
};
