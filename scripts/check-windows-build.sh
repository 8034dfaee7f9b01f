#!/usr/bin/env bash
# Compiles the Windows side of the program with the mingw-w64 cross compiler, into the given
# folder (default build-windows/). No Qt for Windows exists here, so the sources are compiled
# against the host's Qt headers (which describe Linux, but pick Q_OS_WIN from the compiler) and
# against mingw-w64's own Windows headers; the link resolves everything but Qt.
# Fails on any error or warning.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-windows}
bash scripts/install-deps.sh

# Qt's MinGW builds use the posix thread model.
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
cxxfilt=x86_64-w64-mingw32-c++filt
windres=x86_64-w64-mingw32-windres
qtInclude=$(pkg-config --variable=includedir Qt5Core)
qtBin=$(pkg-config --variable=host_bins Qt5Core)
jobs=$(( $(nproc) < 4 ? $(nproc) : 4 ))

rm -rf "$out"
mkdir -p "$out/generated" "$out/objects"

# Every source of the device, window and cipher code; build output and tests live elsewhere.
mapfile -t sources < <(find device window cipher -maxdepth 1 -name '*.cpp' \
  ! -name 'moc_*' ! -name 'qrc_*' ! -name 'tst_*' | sort)

includes=(-Iplatform -Iplatform/windows_standin -Idevice -Iwindow -Icipher -I"$out/generated")
defines=(-DQT_NO_DEBUG -DNDEBUG -DQT_MESSAGELOGCONTEXT -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB
  '-DTARNOK_FILE_KEY="tarnokRerovKey1"') # the cipher's default file key, as CMake passes it
qtIncludes=(-isystem "$qtInclude")
for module in QtCore QtGui QtWidgets; do qtIncludes+=(-isystem "$qtInclude/$module"); done

# The stand-in must agree with the real headers on every name it declares.
agreement=scripts/windows-check/WindowsApiAgreement.cpp
g++ -std=c++17 -fsyntax-only -Wall -Wextra -Werror -Iplatform -Iplatform/windows_standin "$agreement"

# What AUTOUIC and AUTOMOC would generate for a Windows build.
for form in window/*.ui; do
  "$qtBin/uic" "$form" -o "$out/generated/ui_$(basename "$form" .ui).h"
done
mocs=()
for file in device/*.h window/*.h "${sources[@]}"; do
  grep -qE '\b(Q_OBJECT|Q_GADGET|Q_NAMESPACE)\b' "$file" || continue
  base=$(basename "${file%.*}")
  if [[ $file == *.cpp ]]; then
    # Included by its own source, as AUTOMOC expects.
    "$qtBin/moc" -D_WIN32 -DWIN32 "${includes[@]}" "$file" -o "$out/generated/$base.moc"
  else
    "$qtBin/moc" -D_WIN32 -DWIN32 "${includes[@]}" "$file" -o "$out/generated/moc_$base.cpp"
    # A source that includes its moc file compiles it itself.
    grep -qs "moc_$base.cpp" "${sources[@]}" || mocs+=("$out/generated/moc_$base.cpp")
  fi
done

compile=("$cxx" -std=c++17 -O2 -Wall -Wextra -Werror "${defines[@]}" "${includes[@]}" "${qtIncludes[@]}")
printf '%s\0' "${sources[@]}" "${mocs[@]}" "$agreement" |
  xargs -0 -P "$jobs" -I{} sh -c 'f=$1; shift; exec "$@" -c "$f" -o "$0/$(echo "$f" | tr / _).o"' \
    "$out/objects" {} "${compile[@]}"

# The resource script, read by mingw's own preprocessor.
"$windres" --preprocessor="$cc" --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED \
  -I resources resources/TarnokRerov.rc -O coff -o "$out/objects/TarnokRerov.res.o"

# Link as a DLL, so that no entry point is needed, with the libraries the Windows build links.
# Qt's symbols cannot be resolved here: the first link lists what is missing, and every missing
# name must be one of Qt's C++ names. The second link defines those as placeholders and must
# succeed, which proves that the Windows calls, the runtime and our own code all resolve.
link=("$cxx" -shared -o "$out/windows-side.dll" "$out"/objects/*.o -lsetupapi -Wl,--no-demangle)
"${link[@]}" 2> "$out/first-link.txt" || true
grep -o "undefined reference to \`[^']*'" "$out/first-link.txt" | sed "s/^[^\`]*\`//; s/'$//" |
  sort -u > "$out/unresolved.txt" || true
# Qt's classes, namespaces and functions all begin with Q or q; so do the operators it declares on
# them, and the thunks through which a class of ours reaches a Qt base's virtual functions.
paste "$out/unresolved.txt" <(sed 's/^__imp_//' "$out/unresolved.txt" | "$cxxfilt") |
  grep -vE $'^(__imp_)?_Z[^\t]*\t(Q|q|operator[^(]*\\((const )?Q|(vtable|typeinfo) for Q|(non-)?virtual thunk to Q)' > "$out/not-qt.txt" || true
if [ -s "$out/not-qt.txt" ]; then
  echo "Unresolved for Windows, and not Qt's:" >&2
  cut -f2 "$out/not-qt.txt" >&2
  exit 1
fi
sed 's/.*/.globl &\n&:\n.quad 0/' "$out/unresolved.txt" | (echo .data; cat) > "$out/generated/qt-placeholders.s"
"$cxx" -c "$out/generated/qt-placeholders.s" -o "$out/qt-placeholders.o"
"${link[@]}" "$out/qt-placeholders.o"

echo "Windows check: ${#sources[@]} sources and ${#mocs[@]} moc files compiled, the resource script" \
  "compiled, linked with $(wc -l < "$out/unresolved.txt") of Qt's symbols left to Qt."
