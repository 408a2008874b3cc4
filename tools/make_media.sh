#!/bin/bash
# Makes every picture, icon and the welcome video of the page and the program
# icons from the drawings under tools/media-src/. The outputs are committed,
# so the build never needs these tools; run this again after changing a
# drawing and commit what changed.
#
# Needs Debian's imagemagick, librsvg2-bin, optipng, webp, icnsutils, ffmpeg,
# espeak-ng and fonts-dejavu-core. Re-running gives the same bytes: PNGs carry
# no time chunks, the video and its sound are encoded bit-exact on one thread.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
src=$root/tools/media-src
public=$root/web/public
hashed=$root/web/src/zantro/media
icons=$root/resources/icons

for tool in rsvg-convert convert optipng img2webp png2icns ffmpeg ffprobe espeak-ng; do
  command -v "$tool" >/dev/null || { echo "make_media.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Keeps PNGs small and free of ancillary chunks (times, text), so that a
# second run writes the same bytes.
squeeze_png() { optipng -quiet -o2 -strip all "$1"; }

# svg file, output png, width [height]: renders one drawing.
render() {
  local svg=$1 out=$2 width=$3 height=${4:-$3}
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$width" --height "$height" --keep-aspect-ratio "$svg" --output "$out"
  squeeze_png "$out"
}

# Full-window screens have many flat colours and no transparency: 256 colours
# keep them sharp at a third of the size.
render_screen() {
  local svg=$1 out=$2
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width 720 --height 450 "$svg" --output "$work/screen.png"
  convert "$work/screen.png" -alpha off -dither None -colors 256 -strip \
    -define png:exclude-chunks=date,time "PNG8:$out"
  squeeze_png "$out"
}

# --- the mark, the logo and the program icons -------------------------------
mark=$src/brand/mark.svg
cp "$mark" "$public/favicon.svg"
render "$mark" "$public/app-icon.png" 256
render "$src/brand/logo.svg" "$public/zantro-logo.png" 900 240

mkdir -p "$icons"
for size in 16 24 32 48 64 128 256; do
  render "$mark" "$work/icon-$size.png" "$size"
done
cp "$work/icon-32.png" "$icons/32x32.png"
cp "$work/icon-128.png" "$icons/128x128.png"
cp "$work/icon-256.png" "$icons/128x128@2x.png"
# Windows and macOS bundle formats, listed with the bundle icons; the Linux
# program reads only the PNGs.
convert "$work"/icon-{32,16,24,48,64,256}.png -strip "$icons/icon.ico"
png2icns "$icons/icon.icns" "$work"/icon-{32,128,256}.png >/dev/null

# --- the loader emblem: a ring that turns once a second -----------------------
frames=()
for step in $(seq 0 11); do
  sed "s/@ANGLE@/$((step * 30))/" "$src/brand/loader.svg" > "$work/loader.svg"
  rsvg-convert --width 128 --height 128 "$work/loader.svg" --output "$work/loader-$step.png"
  frames+=(-d 83 "$work/loader-$step.png")
done
if ! log=$(img2webp -loop 0 -min_size -lossless "${frames[@]}" -o "$public/btc-loader.webp" 2>&1); then
  echo "$log" >&2
  exit 1
fi

# --- service logos and AI provider logos --------------------------------------
render "$src/marks/alchemyapi.svg" "$public/alchemyapi.png" 64
render "$src/marks/didazizivari-opensea.svg" "$public/didazizivari-opensea.png" 64
for provider in chatgpt claude copilot; do
  render "$src/providers/$provider.svg" "$public/ai-providers/$provider.png" 264 88
done

# --- toolbar icons and the icon sprite ----------------------------------------
# One drawing per glyph with the placeholder colour #GLYPH#: dark ink for the
# light theme, light ink for the dark theme.
mkdir -p "$public/zantro-toolbar-icons"
for svg in "$src"/toolbar/*.svg; do
  name=$(basename "$svg" .svg)
  sed 's/#GLYPH#/#2a2f36/g' "$svg" > "$work/glyph.svg"
  render "$work/glyph.svg" "$public/zantro-toolbar-icons/$name-light.png" 48
  sed 's/#GLYPH#/#e8eaed/g' "$svg" > "$work/glyph.svg"
  render "$work/glyph.svg" "$public/zantro-toolbar-icons/$name-dark.png" 48
done

# The sprite holds the same glyphs in the text colour of whoever uses them:
# <svg><use href="/icons.svg#undo"/></svg>.
{
  echo '<svg xmlns="http://www.w3.org/2000/svg">'
  for svg in "$src"/toolbar/*.svg "$src"/ui/*.svg; do
    name=$(basename "$svg" .svg)
    sed -e 's/#GLYPH#/currentColor/g' \
        -e "s|<svg xmlns=\"http://www.w3.org/2000/svg\" |<symbol id=\"$name\" |" \
        -e 's|</svg>|</symbol>|' "$svg"
  done
  echo '</svg>'
} > "$public/icons.svg"

# --- guide pictures -----------------------------------------------------------
bash "$src/guide/screens.sh" "$work"
for name in file-menu select-xverse read-wallet unlock-xverse transfer-complete import-preview api-settings; do
  render_screen "$work/$name.svg" "$public/zantro-guide/images/$name.png"
done

# --- hashed images that the page imports --------------------------------------
for chain in base bitcoin bsc cronos ethereum optimism polygon robinhood ronin solana stacks tron; do
  render "$src/marks/chain-$chain.svg" "$hashed/chains/$chain.png" 64
done
for chain in bitcoin ethereum solana; do
  render "$src/marks/icon-$chain.svg" "$hashed/chain-icons/$chain.png" 32
done
for name in bitcoin-card eth-round sol-round; do
  render "$src/marks/$name.svg" "$hashed/agent-wallet/$name.png" 96
done
for name in file-box metamask moralis phantom trustwallet tronscan xverse Helius-Icon; do
  render "$src/marks/$name.svg" "$hashed/wallets/$name.png" 64
done
for name in Coinbase Metamask Phantom Ronin Tron Trustwallet Xverse; do
  render "$src/marks/$name-Emblem.svg" "$hashed/emblems/$name-Emblem.png" 96
done
# The logo the Trust Wallet bridge pages show: RGBA at 176 pixels, served by
# the program itself.
mkdir -p "$root/src/wallet_import/pages"
rsvg-convert --width 176 --height 176 --keep-aspect-ratio "$src/marks/trustwallet.svg" \
  --output "$root/src/wallet_import/pages/trustwallet.png"

# The Zantro animation: the Z is drawn, then its dot pulses.
gif_frames=()
for step in $(seq 0 23); do
  if [ "$step" -lt 14 ]; then
    offset=$((90 - step * 90 / 13)) dot=3.2
  else
    offset=0 dot=$(echo "3.2 + 1.2 * s(($step - 14) * 3.14159 / 9)" | bc -l | cut -c1-4)
  fi
  sed -e "s/@OFFSET@/$offset/" -e "s/@DOT@/$dot/" "$src/brand/dravenko.svg" > "$work/dravenko.svg"
  rsvg-convert --width 128 --height 128 "$work/dravenko.svg" --output "$work/dravenko-$step.png"
  gif_frames+=("$work/dravenko-$step.png")
done
convert -delay 6 -loop 0 "${gif_frames[@]}" -layers OptimizePlus -strip "$hashed/zantro_dravenko.gif"

# --- the welcome introduction ---------------------------------------------------
# One frame per narration line; each frame stays while its line is spoken,
# plus a short pause, and the frames meet through a quick fade.
bash "$src/welcome/slides.sh" "$work"
mkdir -p "$public/welcome"
inputs=() video_chain='' audio_chain=''
slide=0
while IFS= read -r line; do
  slide=$((slide + 1))
  rsvg-convert --width 960 --height 540 "$work/slide-$slide.svg" --output "$work/slide-$slide.png"
  espeak-ng -v en-us+f3 -s 155 -p 55 -w "$work/line-$slide.wav" "$line"
  spoken=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/line-$slide.wav")
  length=$(printf '%.2f' "$(echo "$spoken + 0.6" | bc -l)")
  fade_out=$(printf '%.2f' "$(echo "$length - 0.25" | bc -l)")
  inputs+=(-loop 1 -framerate 24 -t "$length" -i "$work/slide-$slide.png")
  v=$(((slide - 1) * 2)) a=$(((slide - 1) * 2 + 1))
  inputs+=(-i "$work/line-$slide.wav")
  # The first frame opens without a fade: it is also the poster.
  fade_in='' ; [ "$slide" -gt 1 ] && fade_in='fade=t=in:st=0:d=0.25,'
  video_chain+="[$v:v]${fade_in}fade=t=out:st=$fade_out:d=0.25,format=yuv420p[v$slide];"
  audio_chain+="[$a:a]aresample=22050,apad=whole_dur=$length[a$slide];"
done < "$src/welcome/narration.txt"
concat_inputs=''
for i in $(seq 1 "$slide"); do concat_inputs+="[v$i][a$i]"; done
ffmpeg -v error -y "${inputs[@]}" \
  -filter_complex "${video_chain}${audio_chain}${concat_inputs}concat=n=$slide:v=1:a=1[v][a]" \
  -map '[v]' -map '[a]' \
  -c:v libx264 -preset slow -tune stillimage -crf 26 -pix_fmt yuv420p -r 24 -g 240 -threads 1 \
  -c:a aac -b:a 48k -ac 1 -ar 22050 \
  -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
  -movflags +faststart "$public/welcome/mirel-introduction.mp4"
convert "$work/slide-1.png" -strip -quality 84 "$public/welcome/mirel-poster.jpg"

echo "media written"
