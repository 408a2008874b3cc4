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
        "7b4a63ce5229e85869308050824d6cfd427c4a2c745a983a170439b7c0ccb378"
      ]
    }
  ]
};
