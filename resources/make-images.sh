#!/usr/bin/env bash
# Makes the module's icon (resource 100) and the start dialog's picture (bitmap 101) with
# ImageMagick. The results are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The mark: a white "Z" made of three strokes on a rounded teal square.
mark() {  # size output
  local s=$1 m=$(( $1 / 8 ))
  convert -size "${s}x${s}" xc:none \
    -fill '#0f6e78' -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $((s / 5)),$((s / 5))" \
    -stroke white -strokewidth $(( s / 7 > 1 ? s / 7 : 2 )) -fill none \
    -draw "stroke-linejoin round stroke-linecap round polyline $((m * 2)),$((m * 2)) $((s - m * 2)),$((m * 2)) $((m * 2)),$((s - m * 2)) $((s - m * 2)),$((s - m * 2))" \
    "$2"
}
mark 32 "$work/32.png"
mark 16 "$work/16.png"
# 16 colours and a plain transparency mask: about 1 KiB for both sizes.
convert "$work/16.png" "$work/32.png" -channel A -threshold 50% +channel -colors 16 zuksfx.ico

# The picture: 92 x 302 pixels fill 61 x 186 dialog units of an 8 point dialog font. A deep
# blue to teal gradient, the mark near the top, a few stacked boxes (the packed files) at the
# bottom. 8-bit and run-length encoded: the gradient's rows are runs, so it stays small.
mark 56 "$work/mark.png"
convert -size 92x302 gradient:'#14305a-#1a8c8c' \
  "$work/mark.png" -geometry +18+22 -composite \
  -fill white -stroke '#0f6e78' -strokewidth 2 \
  -draw "rectangle 22,206 70,236" -draw "rectangle 16,238 50,268" -draw "rectangle 52,238 76,268" \
  -draw "rectangle 26,270 66,294" \
  -dither None -colors 256 -type Palette -compress RLE BMP3:zuksfx.bmp
