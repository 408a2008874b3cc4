#!/bin/bash
# Draws the mock screens of the wallet import walkthrough as SVG files into
# the folder given as $1. The screens share one window chrome, one callout
# style and the dark palette of the guide pages, so they are written from
# the small helpers below instead of being copied by hand.
set -euo pipefail
out=$1

head_svg() { echo '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 720 450" font-family="DejaVu Sans" font-size="13" fill="#f3f4f5"><rect width="720" height="450" fill="#0c0e11"/>'; }

# The program window: title bar, menu bar with the mark, explorer and canvas.
app_window() {
  cat <<'EOF'
<rect x="10" y="10" width="700" height="430" rx="8" fill="#101214" stroke="#ffffff2a"/>
<rect x="10" y="10" width="700" height="28" rx="8" fill="#1b1e22"/><rect x="10" y="30" width="700" height="8" fill="#1b1e22"/>
<text x="360" y="29" text-anchor="middle" font-size="12" fill="#c9cdd2">Vorlix Zantro Dravenko</text><text x="690" y="30" font-size="14" fill="#92979e">×</text>
<rect x="10" y="38" width="700" height="34" fill="#17191c"/><path d="M10 72h700" stroke="#ffffff21"/>
<rect x="20" y="44" width="22" height="22" rx="5" fill="#222a36"/><path d="M26 50h10l-10 10h10" fill="none" stroke="#f2a541" stroke-width="2.6" stroke-linecap="round" stroke-linejoin="round"/>
<g font-size="13" fill="#e4e6e9"><text x="56" y="60">File</text><text x="100" y="60">Edit</text><text x="144" y="60">View</text><text x="192" y="60">Tools</text><text x="242" y="60">Settings</text><text x="310" y="60">Help</text></g>
<rect x="10" y="72" width="170" height="368" fill="#17191c"/><path d="M180 72v368" stroke="#ffffff21"/>
<text x="22" y="94" font-size="11" fill="#92979e" letter-spacing="1">EXPLORER</text>
<rect x="22" y="104" width="146" height="24" rx="5" fill="#1d2024"/><text x="32" y="120" font-size="12" fill="#92979e">Search assets</text>
<rect x="181" y="73" width="528" height="366" fill="#0d0f11"/>
<path d="M200 73v366M260 73v366M320 73v366M380 73v366M440 73v366M500 73v366M560 73v366M620 73v366M680 73v366M181 120h528M181 180h528M181 240h528M181 300h528M181 360h528M181 420h528" fill="none" stroke="#ffffff0a"/>
EOF
}

# A browser window showing a loopback page: $1 is the address shown.
browser_window() {
  cat <<EOF
<rect x="10" y="10" width="700" height="430" rx="8" fill="#f4f5f7" stroke="#ffffff2a"/>
<rect x="10" y="10" width="700" height="64" rx="8" fill="#dfe3e8"/><rect x="10" y="60" width="700" height="14" fill="#dfe3e8"/>
<rect x="20" y="16" width="200" height="26" rx="6" fill="#f4f5f7"/><text x="32" y="33" font-size="11" fill="#333">Vorlix Zantro - Xverse Import</text><text x="204" y="33" font-size="11" fill="#777">×</text>
<circle cx="30" cy="58" r="6" fill="none" stroke="#777" stroke-width="1.5"/><path d="M44 58h10M49 53v10" stroke="#777" stroke-width="0" />
<rect x="60" y="47" width="560" height="22" rx="11" fill="#fff"/><text x="76" y="62" font-size="11.5" fill="#444">$1</text>
<rect x="640" y="49" width="18" height="18" rx="4" fill="#17171c"/><path d="M645 54l8 8M653 54l-8 8" stroke="#fff" stroke-width="1.8" stroke-linecap="round"/>
EOF
}

callout() { echo "<circle cx=\"$1\" cy=\"$2\" r=\"13\" fill=\"#00ffd1\" stroke=\"#06201b\" stroke-width=\"1.5\"/><text x=\"$1\" y=\"$(($2 + 5))\" text-anchor=\"middle\" font-size=\"14\" font-weight=\"bold\" fill=\"#06201b\">$3</text>"; }
ring() { echo "<rect x=\"$1\" y=\"$2\" width=\"$3\" height=\"$4\" rx=\"7\" fill=\"none\" stroke=\"${5:-#00ffd1}\" stroke-width=\"2.5\"/>"; }
backdrop() { echo '<rect x="10" y="10" width="700" height="430" rx="8" fill="#000" fill-opacity=".7"/>'; }
# A small round emblem: x y radius colour letter
emblem() { echo "<circle cx=\"$1\" cy=\"$2\" r=\"$3\" fill=\"$4\"/><text x=\"$1\" y=\"$(($2 + $3 * 2 / 5))\" text-anchor=\"middle\" font-size=\"$(($3 * 11 / 10))\" font-weight=\"bold\" fill=\"#fff\">$5</text>"; }
# A chain choice of the import dialog: x y title caption colour letter selected
chain_choice() {
  local stroke='#ffffff21' width=1
  if [ "$7" = 1 ]; then stroke='#f7931a' width=2; fi
  echo "<rect x=\"$1\" y=\"$2\" width=\"136\" height=\"58\" rx=\"7\" fill=\"#1d2024\" stroke=\"$stroke\" stroke-width=\"$width\"/>"
  emblem $(($1 + 18)) $(($2 + 21)) 10 "$5" "$6"
  echo "<text x=\"$(($1 + 34))\" y=\"$(($2 + 25))\" font-size=\"12\" font-weight=\"bold\">$3</text><text x=\"$(($1 + 9))\" y=\"$(($2 + 46))\" font-size=\"9\" fill=\"#92979e\">$4</text>"
}
button() { # x y w h fill text text-colour
  echo "<rect x=\"$1\" y=\"$2\" width=\"$3\" height=\"$4\" rx=\"7\" fill=\"$5\"/><text x=\"$(($1 + $3 / 2))\" y=\"$(($2 + $4 / 2 + 5))\" text-anchor=\"middle\" font-size=\"12.5\" font-weight=\"bold\" fill=\"${7:-#1a1206}\">$6</text>"
}

{
  head_svg; app_window
  cat <<'EOF'
<rect x="48" y="44" width="42" height="24" rx="5" fill="#ffffff14"/>
<rect x="48" y="72" width="236" height="262" rx="7" fill="#1d2024" stroke="#ffffff2a"/>
<g font-size="13" fill="#e4e6e9">
<text x="64" y="98">New Project</text><text x="64" y="126">Open...</text><text x="64" y="154">Import From...</text>
<rect x="54" y="164" width="224" height="26" rx="5" fill="#00ffd11c"/><text x="64" y="182" fill="#fff" font-weight="bold">Import from Wallet...</text>
<text x="64" y="210">Import Metadata (JSON)...</text><path d="M56 222h220" stroke="#ffffff21"/>
<text x="64" y="244">Save</text><text x="64" y="270">Save As...</text><path d="M56 282h220" stroke="#ffffff21"/>
<text x="64" y="304">Export Zantro Sync...</text><text x="64" y="324" fill="#92979e">Exit</text>
</g>
EOF
  ring 52 162 228 30; callout 300 177 1
  echo '<text x="320" y="182" font-size="14">File → Import from Wallet...</text></svg>'
} > "$out/file-menu.svg"

import_dialog_top() {
  echo '<rect x="130" y="24" width="460" height="404" rx="10" fill="#17191c" stroke="#ffffff2a"/>'
  echo '<text x="150" y="54" font-size="17" font-weight="bold">Import from Wallet</text><text x="566" y="54" font-size="16" fill="#92979e">×</text>'
  echo '<text x="150" y="76" font-size="11" fill="#b4b8be">Import a collection snapshot into Zantro. No permanent wallet</text><text x="150" y="91" font-size="11" fill="#b4b8be">connection or signing required.</text>'
}

{
  head_svg; app_window; backdrop; import_dialog_top
  echo '<text x="150" y="116" font-size="11" fill="#92979e" letter-spacing="1">BLOCKCHAIN</text>'
  chain_choice 150 124 Bitcoin "Wallet and inscriptions" "#f7931a" B 1
  chain_choice 292 124 Ethereum "Wallet and NFTs" "#627eea" E 0
  chain_choice 434 124 Solana "Wallet and NFTs" "#7c6cf6" S 0
  chain_choice 150 188 Ronin "Wallet and NFTs" "#1273ea" R 0
  chain_choice 292 188 TRON "Wallet and TRC-721 NFTs" "#eb0029" T 0
  chain_choice 434 188 "BNB Chain" "Wallet and NFTs" "#c9980a" B 0
  echo '<text x="150" y="272" font-size="11" fill="#92979e" letter-spacing="1">WALLET</text>'
  echo '<rect x="150" y="280" width="420" height="34" rx="7" fill="#1d2024"/><circle cx="168" cy="297" r="10" fill="#17171c" stroke="#5d5d6b"/><path d="M163 292l10 10M173 292l-10 10" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/><text x="186" y="302" font-size="12">Xverse / Trust Wallet / Coinbase Wallet</text>'
  echo '<text x="150" y="336" font-size="10.5" fill="#b4b8be">Zantro opens Chrome for a one-time Xverse read. After you approve access,</text><text x="150" y="350" font-size="10.5" fill="#b4b8be">inscriptions are transferred directly to Zantro for review.</text>'
  button 150 366 160 34 "#f7931a" "Import from Xverse"
  button 318 366 120 34 "#f7931a99" "Trust Wallet"
  button 446 366 124 34 "#f7931a99" "Coinbase Wallet"
  ring 145 119 146 68; callout 128 130 2
  ring 145 361 170 44; callout 128 383 3
  echo '</svg>'
} > "$out/select-xverse.svg"

bridge_page() { # heading line, then the page body is appended by the caller
  browser_window "127.0.0.1:43817/"
  echo '<text x="70" y="120" font-size="22" font-weight="bold" fill="#15171a">Vorlix Zantro - Xverse</text>'
  echo '<text x="70" y="150" font-size="13" fill="#3b3f45">Temporary, read-only wallet import. No transaction or signature requests.</text><text x="70" y="168" font-size="13" fill="#3b3f45">Your collection will appear in Zantro for review.</text>'
}

{
  head_svg; bridge_page
  button 70 190 190 40 "#15171a" "Read Xverse Wallet" "#fff"
  echo '<text x="70" y="262" font-size="13" fill="#3b3f45">Ready. Make sure Xverse is enabled in this Chrome profile.</text>'
  ring 64 184 202 52; callout 290 210 4
  echo '<text x="312" y="215" font-size="14" fill="#15171a">Select Read Xverse Wallet</text></svg>'
} > "$out/read-wallet.svg"

{
  head_svg; bridge_page
  button 70 190 190 40 "#15171a66" "Read Xverse Wallet" "#fff"
  echo '<text x="70" y="262" font-size="13" fill="#3b3f45">Waiting for Xverse...</text>'
  # The extension window that opens over the page.
  cat <<'EOF'
<rect x="420" y="80" width="270" height="340" rx="12" fill="#17171c" stroke="#00000040"/>
<circle cx="555" cy="128" r="22" fill="#24242c" stroke="#5d5d6b"/><path d="M545 118l20 20M565 118l-20 20" stroke="#fff" stroke-width="4.5" stroke-linecap="round"/>
<text x="555" y="176" text-anchor="middle" font-size="16" font-weight="bold" fill="#fff">Connection request</text>
<text x="555" y="198" text-anchor="middle" font-size="11" fill="#a8a8b3">127.0.0.1 asks to read your</text><text x="555" y="213" text-anchor="middle" font-size="11" fill="#a8a8b3">public addresses</text>
<rect x="440" y="228" width="230" height="30" rx="6" fill="#24242c"/><text x="452" y="247" font-size="11" fill="#dcdce4">✓ Ordinals address</text>
<rect x="440" y="262" width="230" height="30" rx="6" fill="#24242c"/><text x="452" y="281" font-size="11" fill="#dcdce4">✓ Payment address</text>
<text x="440" y="312" font-size="10" fill="#a8a8b3">No signature or transaction is requested.</text>
<rect x="440" y="334" width="108" height="36" rx="8" fill="#24242c"/><text x="494" y="357" text-anchor="middle" font-size="12.5" fill="#fff">Cancel</text>
<rect x="562" y="334" width="108" height="36" rx="8" fill="#ee7a30"/><text x="616" y="357" text-anchor="middle" font-size="12.5" font-weight="bold" fill="#fff">Connect</text>
EOF
  ring 556 328 120 48; callout 616 396 5
  echo '<text x="70" y="330" font-size="14" fill="#15171a">Unlock Xverse if it asks,</text><text x="70" y="350" font-size="14" fill="#15171a">then approve the read-only</text><text x="70" y="370" font-size="14" fill="#15171a">connection.</text></svg>'
} > "$out/unlock-xverse.svg"

{
  head_svg; bridge_page
  button 70 190 190 40 "#15171a66" "Read Xverse Wallet" "#fff"
  cat <<'EOF'
<rect x="70" y="250" width="580" height="86" rx="10" fill="#e3f6ec" stroke="#2f9e62"/>
<circle cx="104" cy="293" r="18" fill="#2f9e62"/><path d="M95 293l6 6 12-12" fill="none" stroke="#fff" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round"/>
<text x="134" y="286" font-size="14" font-weight="bold" fill="#1c5e3b">128 inscriptions sent successfully.</text>
<text x="134" y="306" font-size="12.5" fill="#1c5e3b">Return to Zantro to review and confirm the import.</text>
<text x="134" y="324" font-size="12.5" fill="#1c5e3b">You can close this tab.</text>
EOF
  ring 64 244 592 98; callout 670 293 6
  echo '</svg>'
} > "$out/transfer-complete.svg"

{
  head_svg; app_window; backdrop; import_dialog_top
  cat <<'EOF'
<rect x="150" y="108" width="420" height="246" rx="8" fill="#1d2024" stroke="#ffffff21"/>
<text x="166" y="134" font-size="15" font-weight="bold">Import Preview</text>
<text x="166" y="154" font-size="12" fill="#b4b8be">128 inscriptions · Bitcoin</text>
<text x="166" y="176" font-size="11" font-family="DejaVu Sans Mono" fill="#dfe2e6">bc1p8w0r…k4z9qs7m</text>
<text x="166" y="204" font-size="11" fill="#92979e">Wallet Name</text>
<rect x="166" y="210" width="250" height="28" rx="5" fill="#101214" stroke="#ffffff2a"/><text x="176" y="229" font-size="12">Ordinals vault</text>
<text x="166" y="260" font-size="11" fill="#92979e">Wallet Color</text>
<g><circle cx="178" cy="280" r="9" fill="#f7931a" stroke="#fff" stroke-width="2"/><circle cx="202" cy="280" r="9" fill="#00bfa5"/><circle cx="226" cy="280" r="9" fill="#627eea"/><circle cx="250" cy="280" r="9" fill="#ab9ff2"/><circle cx="274" cy="280" r="9" fill="#eb0029"/></g>
<text x="166" y="314" font-size="10" fill="#b4b8be">Existing item notes, thumbnails, folders and draft data are preserved.</text>
<text x="166" y="328" font-size="10" fill="#b4b8be">Missing items are not deleted.</text>
<g fill="#2a2f36"><rect x="436" y="136" width="36" height="36" rx="5"/><rect x="478" y="136" width="36" height="36" rx="5"/><rect x="520" y="136" width="36" height="36" rx="5"/></g>
<g fill="#f7931a" opacity=".75"><circle cx="454" cy="154" r="8"/><rect x="489" y="147" width="14" height="14" rx="2"/><path d="M538 145l8 16h-16z"/></g>
EOF
  button 150 370 250 36 "#f7931a" "Import 128 Inscriptions to Zantro"
  ring 145 365 260 46; callout 428 388 7
  echo '</svg>'
} > "$out/import-preview.svg"

{
  head_svg; app_window; backdrop
  cat <<'EOF'
<rect x="40" y="30" width="640" height="392" rx="10" fill="#17191c" stroke="#ffffff2a"/>
<text x="60" y="60" font-size="17" font-weight="bold">Wallet Bridge / APIs</text><text x="656" y="60" font-size="16" fill="#92979e">×</text>
<text x="60" y="82" font-size="11" fill="#b4b8be">Configure providers for blockchain metadata and NFT indexing. Wallet connections remain separate.</text>
<rect x="60" y="98" width="190" height="262" rx="8" fill="#1d2024" stroke="#ffffff21"/>
<rect x="264" y="98" width="190" height="262" rx="8" fill="#1d2024" stroke="#ffffff21"/>
<rect x="468" y="98" width="192" height="262" rx="8" fill="#1d2024" stroke="#ffffff21"/>
<circle cx="80" cy="120" r="9" fill="#627eea"/><path d="M80 113l-5 8 5 3 5-3z" fill="#fff"/><text x="96" y="125" font-size="14" font-weight="bold">EVM</text>
<text x="74" y="150" font-size="11" fill="#92979e">API Provider</text>
<rect x="74" y="156" width="162" height="28" rx="5" fill="#101214" stroke="#ffffff2a"/><circle cx="88" cy="170" r="7" fill="#3b6ff5"/><text x="101" y="175" font-size="12">Alchemy API</text><text x="222" y="175" font-size="10" fill="#92979e">▾</text>
<text x="74" y="203" font-size="11" fill="#92979e">Ethereum / Shared API Key</text>
<rect x="74" y="212" width="162" height="28" rx="5" fill="#101214" stroke="#00ffd1"/><text x="84" y="231" font-size="12" fill="#dfe2e6">••••••••••••••</text>
<text x="74" y="262" font-size="10" fill="#92979e">Network-specific API keys</text>
<rect x="74" y="268" width="162" height="24" rx="5" fill="#101214" stroke="#ffffff1a"/><text x="84" y="284" font-size="10" fill="#92979e">Base Alchemy API Key</text>
<rect x="74" y="296" width="162" height="24" rx="5" fill="#101214" stroke="#ffffff1a"/><text x="84" y="312" font-size="10" fill="#92979e">Polygon Alchemy API Key</text>
<circle cx="284" cy="120" r="9" fill="#141225" stroke="#5d5d6b"/><path d="M280 116h9l-2 2h-9zM278 121h9l2 2h-9zM280 126h9l-2 2h-9z" fill="#19e6a8"/><text x="300" y="125" font-size="14" font-weight="bold">Solana</text>
<text x="278" y="150" font-size="11" fill="#92979e">API Provider</text>
<rect x="278" y="156" width="162" height="28" rx="5" fill="#101214" stroke="#ffffff2a"/><circle cx="292" cy="170" r="7" fill="#e8572a"/><text x="305" y="175" font-size="12">Helius API</text><text x="426" y="175" font-size="10" fill="#92979e">▾</text>
<text x="278" y="203" font-size="11" fill="#92979e">API Key</text>
<rect x="278" y="212" width="162" height="28" rx="5" fill="#101214" stroke="#00ffd1"/><text x="288" y="231" font-size="12" fill="#dfe2e6">••••••••••••</text>
<rect x="278" y="250" width="100" height="26" rx="5" fill="#ffffff14"/><text x="328" y="267" text-anchor="middle" font-size="11">Get API Key</text>
<circle cx="488" cy="120" r="9" fill="#eb0029"/><path d="M483 115l11 3-5 7z" fill="none" stroke="#fff" stroke-width="1.5"/><text x="504" y="125" font-size="14" font-weight="bold">TRON</text>
<text x="482" y="150" font-size="11" fill="#92979e">Provider</text><text x="482" y="170" font-size="12">TRONSCAN API</text>
<text x="482" y="206" font-size="11" fill="#92979e">API Key</text>
<rect x="482" y="212" width="164" height="28" rx="5" fill="#101214" stroke="#ffffff2a"/><text x="492" y="231" font-size="12" fill="#5f646b">Enter API key</text>
<text x="482" y="262" font-size="9.5" fill="#92979e">API settings are stored locally.</text>
<text x="60" y="386" font-size="11" fill="#7ee2a8">API settings saved locally.</text>
EOF
  button 520 370 140 34 "#00ffd1" "Save API Settings" "#06201b"
  ring 70 209 170 34; ring 274 209 170 34; callout 62 226 8
  ring 515 365 150 44; callout 500 387 9
  echo '</svg>'
} > "$out/api-settings.svg"
