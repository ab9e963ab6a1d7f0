#!/usr/bin/env bash
# `cmake --install` into a temporary prefix gives the tree a desktop picks up: the program, a
# valid desktop entry and AppStream metainfo, the icon; and the build drew the sample folder.
# Usage: install_check.sh BUILD-FOLDER SAMPLES-FOLDER
set -euo pipefail
build=$1
samples=$2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumikadr-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/lumikadr share/applications/lumikadr.desktop share/metainfo/lumikadr.metainfo.xml \
    share/icons/hicolor/scalable/apps/lumikadr.svg; do
    [[ -s $prefix/$file ]] || fail "$file is not installed"
done
[[ -x $prefix/bin/lumikadr ]] || fail "bin/lumikadr is not executable"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/lumikadr.svg" || fail "the icon is no SVG"
for size in 48 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/lumikadr.png
    [[ $(identify -format '%m %wx%h' "$icon") == "PNG ${size}x${size}" ]] || fail "$icon"
done

desktop=$prefix/share/applications/lumikadr.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(key Name) == "Лумикадр" ]] || fail "Name=$(key Name)"
[[ $(key Exec) == "lumikadr %f" ]] || fail "Exec=$(key Exec)"
[[ $(key Icon) == "lumikadr" ]] || fail "Icon=$(key Icon)"
[[ $(key Comment) == *изображений* ]] || fail "the comment is not Russian: $(key Comment)"
for category in Graphics Viewer; do
    [[ ";$(key Categories)" == *";$category;"* ]] || fail "no category $category"
done
for type in image/bmp image/jpeg image/png image/gif image/tiff image/x-xpixmap \
    image/x-portable-bitmap image/x-portable-graymap image/x-portable-pixmap \
    image/x-portable-anymap image/vnd.microsoft.icon image/webp; do
    [[ ";$(key MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
done

# The id is the desktop file's own name, as the desktop entry is installed under it; AppStream
# would prefer a reverse-DNS name, which this program does not have.
metainfo=$prefix/share/metainfo/lumikadr.metainfo.xml
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info "$metainfo" \
    || fail "appstreamcli validate"
grep -q '<id>lumikadr</id>' "$metainfo" || fail "metainfo id"
grep -q '<launchable type="desktop-id">lumikadr.desktop</launchable>' "$metainfo" \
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
