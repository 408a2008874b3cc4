#!/bin/bash
# Draws the five frames of the welcome introduction as SVG files
# (slide-1.svg .. slide-5.svg) into the folder given as $1. Each frame goes
# with the line of the same number in narration.txt.
set -euo pipefail
out=$1

open_slide() {
  cat <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 960 540" font-family="DejaVu Sans" fill="#f3f4f5">
<defs>
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1a1526"/><stop offset="1" stop-color="#0d0b14"/></linearGradient>
<linearGradient id="face" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#5ff5dc"/><stop offset="1" stop-color="#00bfa5"/></linearGradient>
<linearGradient id="coat" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#f2a541"/><stop offset="1" stop-color="#d9771c"/></linearGradient>
</defs>
<rect width="960" height="540" fill="url(#sky)"/>
<path d="M0 450h960M0 490h960M0 530h960M120 420L40 540M280 420L240 540M440 420v120M600 420l40 120M760 420l80 120M920 420l120 120" stroke="#ffffff0d" stroke-width="2"/>
EOF
}

# Mirel: a friendly round guide with a Zantro badge. $1 x, $2 y, $3 scale.
mirel() {
  cat <<EOF
<g transform="translate($1 $2) scale($3)">
<ellipse cx="0" cy="196" rx="92" ry="14" fill="#000" opacity=".35"/>
<path d="M-78 190c0-70 30-100 78-100s78 30 78 100z" fill="url(#coat)"/>
<rect x="-20" y="126" width="40" height="40" rx="9" fill="#1d2430"/><path d="M-9 137h18l-18 18h18" fill="none" stroke="#f2a541" stroke-width="4.5" stroke-linecap="round" stroke-linejoin="round"/>
<circle cx="0" cy="10" r="76" fill="url(#face)"/>
<path d="M-60-22c10-50 110-58 124 2-30-16-70-22-124-2z" fill="#2c2347"/>
<ellipse cx="-26" cy="14" rx="9" ry="12" fill="#10211f"/><ellipse cx="26" cy="14" rx="9" ry="12" fill="#10211f"/>
<circle cx="-23" cy="10" r="3" fill="#fff"/><circle cx="29" cy="10" r="3" fill="#fff"/>
<path d="M-22 44q22 18 44 0" fill="none" stroke="#10211f" stroke-width="6" stroke-linecap="round"/>
<circle cx="-50" cy="36" r="9" fill="#ff8fa3" opacity=".45"/><circle cx="50" cy="36" r="9" fill="#ff8fa3" opacity=".45"/>
</g>
EOF
}

step() { # number, title, line 1, line 2
  cat <<EOF
<circle cx="420" cy="120" r="30" fill="#00ffd1"/><text x="420" y="133" text-anchor="middle" font-size="34" font-weight="bold" fill="#06201b">$1</text>
<text x="470" y="134" font-size="40" font-weight="bold">$2</text>
<text x="400" y="200" font-size="22" fill="#c9c4d9">$3</text>
<text x="400" y="232" font-size="22" fill="#c9c4d9">$4</text>
EOF
}

{
  open_slide; mirel 300 220 1.25
  cat <<'EOF'
<text x="520" y="200" font-size="22" font-weight="bold" letter-spacing="6" fill="#00ffd1">MEET MIREL</text>
<text x="520" y="262" font-size="52" font-weight="bold">Hi, I'm Mirel</text>
<text x="520" y="306" font-size="24" fill="#c9c4d9">your guide to Vorlix Zantro.</text>
</svg>
EOF
} > "$out/slide-1.svg"

{
  open_slide; mirel 170 250 .9
  step 1 "Connect your APIs" "Settings → AI API (External Model):" "choose a provider and model, save your key."
  cat <<'EOF'
<rect x="400" y="270" width="480" height="150" rx="14" fill="#1d1a29" stroke="#ffffff24"/>
<text x="426" y="308" font-size="18" fill="#9b95ad">Provider</text><rect x="540" y="286" width="310" height="34" rx="8" fill="#13111c" stroke="#ffffff24"/><text x="556" y="309" font-size="18">OpenAI · Claude · Local</text>
<text x="426" y="366" font-size="18" fill="#9b95ad">API key</text><rect x="540" y="344" width="310" height="34" rx="8" fill="#13111c" stroke="#00ffd1"/><text x="556" y="368" font-size="18">••••••••••••••••</text>
<g transform="translate(800 388)"><circle cx="0" cy="0" r="12" fill="none" stroke="#f2a541" stroke-width="5"/><path d="M12 0h30M32 0v10M40 0v8" stroke="#f2a541" stroke-width="5" stroke-linecap="round"/></g>
</svg>
EOF
} > "$out/slide-2.svg"

{
  open_slide; mirel 170 250 .9
  step 2 "Add your wallet" "File → Import from Wallet...: read a public" "address. Seed phrases stay in your wallet."
  cat <<'EOF'
<rect x="420" y="270" width="220" height="150" rx="18" fill="#f7931a"/><rect x="420" y="300" width="220" height="24" fill="#d9771c"/>
<rect x="560" y="330" width="96" height="50" rx="12" fill="#fff3e0"/><circle cx="586" cy="355" r="9" fill="#f7931a"/>
<path d="M680 345h90" stroke="#00ffd1" stroke-width="8" stroke-linecap="round"/><path d="M752 325l24 20-24 20" fill="none" stroke="#00ffd1" stroke-width="8" stroke-linecap="round" stroke-linejoin="round"/>
<g transform="translate(800 290)"><rect width="110" height="110" rx="22" fill="#1d2430"/><path d="M30 30h50L30 80h50" fill="none" stroke="#f2a541" stroke-width="12" stroke-linecap="round" stroke-linejoin="round"/></g>
</svg>
EOF
} > "$out/slide-3.svg"

{
  open_slide; mirel 170 250 .9
  step 3 "Make Zantro yours" "Arrange tools and plugins in your" "workspace: Explorer, canvas, Terminal."
  cat <<'EOF'
<rect x="400" y="266" width="500" height="170" rx="14" fill="#1d1a29" stroke="#ffffff24"/>
<rect x="416" y="282" width="110" height="138" rx="8" fill="#2a2540"/>
<rect x="540" y="282" width="344" height="36" rx="8" fill="#2a2540"/>
<g fill="#00bfa5"><rect x="556" y="332" width="70" height="76" rx="8"/></g><rect x="640" y="332" width="70" height="76" rx="8" fill="#f7931a"/><rect x="724" y="332" width="70" height="76" rx="8" fill="#7c6cf6"/><rect x="808" y="332" width="64" height="76" rx="8" fill="#627eea"/>
<g fill="#ffffff33"><rect x="428" y="296" width="86" height="10" rx="5"/><rect x="428" y="316" width="70" height="10" rx="5"/><rect x="428" y="336" width="80" height="10" rx="5"/><rect x="552" y="294" width="120" height="12" rx="6"/></g>
</svg>
EOF
} > "$out/slide-4.svg"

{
  open_slide; mirel 250 220 1.1
  cat <<'EOF'
<g transform="translate(470 160)"><rect width="120" height="120" rx="26" fill="#1d2430"/><path d="M34 34h52L34 86h52" fill="none" stroke="#f2a541" stroke-width="13" stroke-linecap="round" stroke-linejoin="round"/><circle cx="98" cy="22" r="6" fill="#00d9b8"/></g>
<text x="470" y="350" font-size="48" font-weight="bold">Start exploring</text>
<text x="470" y="392" font-size="22" fill="#c9c4d9">Reopen this from Help → Meet Mirel.</text>
</svg>
EOF
} > "$out/slide-5.svg"
