#!/usr/bin/env bash
# `cmake --install` into a temporary prefix gives the tree a desktop picks up: the program, a
# valid desktop entry and AppStream metainfo, the icon, all three named by the reverse-DNS id,
# and the manual page; and the build drew the sample folder.
# Usage: install_check.sh BUILD-FOLDER SAMPLES-FOLDER
set -euo pipefail
build=$1
samples=$2
id=io.github.lumikadr.Lumikadr
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumikadr-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/lumikadr share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
    share/icons/hicolor/scalable/apps/$id.svg share/man/man1/lumikadr.1; do
    [[ -s $prefix/$file ]] || fail "$file is not installed"
done
[[ -x $prefix/bin/lumikadr ]] || fail "bin/lumikadr is not executable"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is no SVG"
for size in 48 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [[ $(identify -format '%m %wx%h' "$icon") == "PNG ${size}x${size}" ]] || fail "$icon"
done

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(key Name) == "Лумикадр" ]] || fail "Name=$(key Name)"
[[ $(key Exec) == "lumikadr %f" ]] || fail "Exec=$(key Exec)"
[[ $(key Icon) == "$id" ]] || fail "Icon=$(key Icon)"
[[ $(key Comment) == *изображений* ]] || fail "the comment is not Russian: $(key Comment)"
for category in Graphics Viewer; do
    [[ ";$(key Categories)" == *";$category;"* ]] || fail "no category $category"
done
for type in image/bmp image/jpeg image/png image/gif image/tiff image/x-xpixmap \
    image/x-portable-bitmap image/x-portable-graymap image/x-portable-pixmap \
    image/x-portable-anymap image/vnd.microsoft.icon image/webp image/heic image/heif \
    image/avif image/jxl image/svg+xml image/svg+xml-compressed image/x-adobe-dng \
    image/x-canon-cr2 image/x-canon-cr3 image/x-nikon-nef image/x-sony-arw image/x-fuji-raf \
    image/x-olympus-orf image/x-panasonic-rw2; do
    [[ ";$(key MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
done

# No warning. The two infos that appstreamcli 0.16 gives are its own mistake: it takes only
# Latin capitals for capitals, so the summary's "Быстрый" and the description's "Лумикадр" read
# as lower case to it. Any other info fails here, to be looked at.
metainfo=$prefix/share/metainfo/$id.metainfo.xml
validation=$(appstreamcli validate --no-net "$metainfo") || fail "appstreamcli validate: $validation"
infos=$(sed -n 's/^I: [^ ]* \([a-z-]*\)$/\1/p' <<<"$validation" | sort | tr '\n' ' ')
[[ $infos == "description-first-word-not-capitalized summary-first-word-not-capitalized " ]] \
    || fail "appstreamcli: $validation"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "metainfo launchable"

# The sample folder of a first start: several sizes and formats, a Cyrillic name, a name with
# spaces, all readable pictures.
[[ -d $samples ]] || fail "no sample folder $samples"
formats=$(identify -format '%m\n' "$samples"/* | sort -u | tr '\n' ' ')
[[ $formats == "BMP3 GIF JPEG PNG " || $formats == "BMP GIF JPEG PNG " ]] || fail "formats: $formats"
sizes=$(identify -format '%wx%h\n' "$samples"/* | sort -u | wc -l)
((sizes >= 3)) || fail "only $sizes picture sizes"
ls "$samples" | grep -q 'радуга' || fail "no sample with a Cyrillic name"
ls "$samples" | grep -q ' ' || fail "no sample with a space in its name"
echo "PASS"
