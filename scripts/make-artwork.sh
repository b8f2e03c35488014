#!/usr/bin/env bash
# Draws the program's own artwork with ImageMagick: the default background
# picture (854 x 480), the loading animation (48 x 48 GIF) and the check boxes'
# tick (22 x 22, shown at half that size, so it stays sharp on screens of
# double density). The results are committed under resources/; run this again
# only to change them.
set -euo pipefail
cd "$(dirname "$0")/../resources"
IM=/usr/bin/convert

# A blue-green dusk sky over layered mountain ridges: 青岚, the blue-green mist.
$IM -size 854x480 gradient:'#1d3b53-#7fb3a8' \
    -fill '#4f7f7a' -draw "path 'M 0,330 Q 120,250 240,300 T 470,280 T 700,260 T 854,290 L 854,480 L 0,480 Z'" \
    -fill '#355f5c' -draw "path 'M 0,380 Q 160,320 320,360 T 600,340 T 854,350 L 854,480 L 0,480 Z'" \
    -fill '#21403f' -draw "path 'M 0,430 Q 200,390 420,420 T 854,410 L 854,480 L 0,480 Z'" \
    -fill 'rgba(255,255,255,0.55)' -draw "circle 690,110 690,146" \
    -blur 0x0.6 -depth 8 -strip background.png

# Eight frames of a turning ring of dots.
frames=()
for i in 0 1 2 3 4 5 6 7; do
  args=()
  for d in 0 1 2 3 4 5 6 7; do
    angle=$(( (d * 45) ))
    x=$(awk -v a="$angle" 'BEGIN{printf "%.1f", 24 + 16*cos(a*3.14159265/180)}')
    y=$(awk -v a="$angle" 'BEGIN{printf "%.1f", 24 + 16*sin(a*3.14159265/180)}')
    age=$(( (d - i + 8) % 8 ))
    shade=$(( 40 + age * 26 ))
    args+=(-fill "rgb($shade,$(( shade + 60 > 255 ? 255 : shade + 60 )),$(( shade + 50 > 255 ? 255 : shade + 50 )))" -draw "circle $x,$y $x,$(awk -v y="$y" 'BEGIN{printf "%.1f", y+4}')")
  done
  $IM -size 48x48 xc:none "${args[@]}" "frame$i.png"
  frames+=("frame$i.png")
done
$IM -delay 10 -loop 0 -dispose previous "${frames[@]}" loading.gif
rm -f frame*.png

# The tick: one dark stroke, the skin's text colour, with round ends.
$IM -size 22x22 xc:none -fill none -stroke '#16302f' -strokewidth 3 \
    -draw "stroke-linecap round stroke-linejoin round polyline 4.5,11.5 9,16 17.5,5.5" -depth 8 -strip check-mark.png
