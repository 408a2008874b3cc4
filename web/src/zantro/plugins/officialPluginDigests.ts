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
      "license": "Vorlix Zantro Preview Package License 1.0",
      "sha256": [
        "2ef2156c8fcddaa050941fe40e9cc03fe98ed0d98c8954fb1bb1bcb1906331a2"
      ]
    },
    {
      "id": "calvane",
      "version": "0.1.0-dev",
      "license": "Vorlix Zantro Preview Package License 1.0",
      "sha256": [
        "e3bdf4758fa162aa1a0cbab88a44a3261053a53723d68bf3a0cc568420af1565"
      ]
    }
  ]
};
