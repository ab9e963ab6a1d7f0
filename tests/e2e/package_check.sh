#!/usr/bin/env bash
# The Debian package: packaging/make_deb.sh makes it from the build; unpacked with `dpkg-deb -x`
# it holds exactly the program, the desktop entry, the icons, the metainfo, the manual page and
# Debian's copyright and changelog, with root's ownership and plain permissions; its Depends
# names the shared libraries and the run-time packages and no build or test tool; lintian finds
# no error; and the unpacked program shows a picture in a real X session.
# Usage: package_check.sh BUILD-FOLDER VERSION
source "$(dirname "$0")/x_session.sh"
build=$1
version=$2
id=io.github.lumikadr.Lumikadr

step "make the package"
deb=$(bash "$(dirname "$0")/../../packaging/make_deb.sh" "$build" "$E2E_WORK/out")
[[ $deb == "$E2E_WORK/out/lumikadr_${version}-1_$(dpkg --print-architecture).deb" ]] \
    || fail "package file $deb"

step "control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == lumikadr ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "Version: $(field Version)"
[[ $(field Section) == graphics ]] || fail "Section: $(field Section)"
depends=$(field Depends)
[[ -n $depends ]] || fail "no Depends"
# The package names of Depends, alternatives too, one a line, without versions.
needs=$(sed -E 's/ *\([^)]*\)//g; s/ *[,|] */\n/g' <<<"$depends")
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libjpeg62-turbo libpng16-16 liblcms2-2 \
    libqt6svg6 libheif1 libjxl0.7 libraw20 qt6-image-formats-plugins qt6-translations-l10n \
    fonts-liberation fonts-dejavu-core; do
    grep -qxF "$package" <<<"$needs" || fail "Depends lacks $package: $depends"
done
build_tools='^(g\+\+.*|gcc.*|cpp.*|clang.*|cmake.*|ninja-build|make|ccache|.*-dev|dpkg-dev|lintian|fakeroot|xvfb|xauth|xdotool|openbox|x11-utils|imagemagick|desktop-file-utils|appstream)$'
! grep -E "$build_tools" <<<"$needs" || fail "Depends names a build or test tool: $depends"

step "files"
root=$E2E_WORK/root
dpkg-deb -x "$deb" "$root"
expected=$(
    cat <<EOF
usr/bin/lumikadr
usr/share/applications/$id.desktop
usr/share/doc/lumikadr/changelog.Debian.gz
usr/share/doc/lumikadr/copyright
usr/share/icons/hicolor/128x128/apps/$id.png
usr/share/icons/hicolor/256x256/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/man/man1/lumikadr.1.gz
usr/share/metainfo/$id.metainfo.xml
EOF
)
files=$(cd "$root" && find . ! -type d -printf '%P\n' | LC_ALL=C sort)
[[ $files == "$expected" ]] || fail "files differ: $(diff <(echo "$expected") <(echo "$files"))"
# Owner root, programs 755 and every other file 644, folders 755.
odd=$(dpkg-deb -c "$deb" | awk '$2 != "root/root" ||
    ($1 !~ /^d/ && $1 != "-rw-r--r--" && !($1 == "-rwxr-xr-x" && $6 == "./usr/bin/lumikadr")) ||
    ($1 ~ /^d/ && $1 != "drwxr-xr-x")')
[[ -z $odd ]] || fail "ownership or permissions: $odd"
program=$root/usr/bin/lumikadr
readelf -h "$program" | grep -q 'Type: *DYN' || fail "the program is no position-independent ELF"
! readelf -S "$program" | grep -q '\.symtab' || fail "the program is not stripped"

desktop=$root/usr/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
key() { sed -n "s/^$1=//p" "$desktop"; }
[[ $(key Exec) == "lumikadr %f" ]] || fail "Exec=$(key Exec)"
[[ $(key Icon) == "$id" ]] || fail "Icon=$(key Icon)"
for size in 48 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    [[ $(identify -format '%m %wx%h' "$icon") == "PNG ${size}x${size}" ]] || fail "$icon"
done
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the icon is no SVG"
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli validate"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
changelog=$(gzip -dc "$root/usr/share/doc/lumikadr/changelog.Debian.gz")
[[ $changelog == "lumikadr ($version-1) "* ]] || fail "changelog: $(head -n 1 <<<"$changelog")"
gzip -dc "$root/usr/share/man/man1/lumikadr.1.gz" | grep -q '^\.TH LUMIKADR 1' || fail "manual page"

step "lintian"
lintian --fail-on error "$deb" >"$E2E_WORK/lintian.out" 2>&1 \
    || fail "lintian: $(cat "$E2E_WORK/lintian.out")"
cat "$E2E_WORK/lintian.out"

step "the unpacked program shows a picture"
pictures=$E2E_WORK/pictures
mkdir -p "$pictures"
picture="$pictures/зелёный луг.png"
convert -size 640x400 xc:'#20a040' "$picture"
start_x_session 1280 1024
start_app "$program" "$picture"
window=$(wait_window "^Лумикадр ${version//./\\.} — ")
expect_title "$window" "Лумикадр $version — зелёный луг.png (1/1)"
grep -qxF "LoadImageFromFile: $picture" <(log_messages) || fail "no load line for the picture"
wait_log_line 0 '^DisplayZoomedImage: Zoom=100[.,]0%, Size=640x400$' >/dev/null
window_geometry "$window"
# The middle of the image area, right of the 120 px gallery and its 5 px bar.
area_x=$((WIN_X + 125 + (WIN_W - 125) / 2))
area_y=$((WIN_Y + WIN_H / 2))
is_green() {
    screenshot "$E2E_WORK/screen.png"
    [[ $(pixel "$E2E_WORK/screen.png" "$area_x" "$area_y") == "32 160 64" ]]
}
wait_until 10 is_green || fail "the picture is not on screen: $(pixel "$E2E_WORK/screen.png" "$area_x" "$area_y")"
activate "$window"
xdotool key --clearmodifiers alt+F4
wait_app_exit 20
((APP_STATUS == 0)) || fail "the viewer ended with status $APP_STATUS"
echo "PASS"
