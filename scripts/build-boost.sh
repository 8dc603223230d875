#!/usr/bin/env bash
# Builds the compiled Boost 1.74 libraries (serialization, thread, regex) for
# a Windows target from Debian's boost1.74 source package, with the mingw-w64
# cross compiler, into $ORVA_CACHE/boost-<arch>. The headers are Debian's
# libboost1.74-dev. A second run with the result in place returns at once.
#
# usage: build-boost.sh i686|x86_64
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/env.sh"

arch="${1:-i686}"
triple="$arch-w64-mingw32"
cxx="$triple-g++-posix"
ar="$triple-ar"
prefix="$ORVA_CACHE/boost-$arch"
srcdir="$ORVA_CACHE/src"
version_stamp="boost1.74-1 $($cxx -dumpfullversion 2>/dev/null || echo none)"

if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$version_stamp" ]; then
    echo "boost-$arch: cached in $prefix"
    exit 0
fi

command -v "$cxx" >/dev/null || { echo "missing $cxx: run scripts/setup.sh" >&2; exit 1; }
[ -f /usr/include/boost/version.hpp ] || { echo "missing libboost1.74-dev" >&2; exit 1; }
grep -q 'BOOST_LIB_VERSION "1_74"' /usr/include/boost/version.hpp || {
    echo "the installed Boost headers are not 1.74" >&2; exit 1; }

mkdir -p "$srcdir"
orig=$(ls "$srcdir"/boost1.74_*.orig.tar.xz 2>/dev/null | head -1 || true)
if [ -z "$orig" ]; then
    (cd "$srcdir" && apt-get source --download-only boost1.74)
    orig=$(ls "$srcdir"/boost1.74_*.orig.tar.xz | head -1)
fi
tree="$srcdir/boost"
if [ ! -d "$tree/libs/regex/src" ]; then
    rm -rf "$tree"
    tar -C "$srcdir" -xf "$orig" \
        boost/libs/serialization/src boost/libs/thread/src boost/libs/regex/src
fi

# The cross compiler must not see /usr/include itself (glibc headers), so the
# Boost headers are offered through a folder that holds only a link to them.
inc="$prefix/include"
rm -rf "$prefix.tmp"
mkdir -p "$prefix.tmp/include" "$prefix.tmp/lib" "$prefix.tmp/obj"
ln -s /usr/include/boost "$prefix.tmp/include/boost"

ser_files="archive_exception basic_archive basic_iarchive basic_iserializer
 basic_oarchive basic_oserializer basic_pointer_iserializer
 basic_pointer_oserializer basic_serializer_map basic_text_iprimitive
 basic_text_oprimitive codecvt_null extended_type_info
 extended_type_info_typeid extended_type_info_no_rtti stl_port text_iarchive
 text_oarchive void_cast utf8_codecvt_facet"
thread_files="win32/thread win32/thread_primitives win32/tss_dll win32/tss_pe future"

flags=(-O2 -std=c++17 -DNDEBUG -isystem "$prefix.tmp/include" -w)
jobs=()
compile() { # lib source object extra-flags...
    local src="$1" obj="$2"; shift 2
    "$cxx" "${flags[@]}" "$@" -c "$src" -o "$obj"
}

objdir="$prefix.tmp/obj"
mkdir -p "$objdir/serialization" "$objdir/thread" "$objdir/regex"
pids=()
for f in $ser_files; do
    compile "$tree/libs/serialization/src/$f.cpp" "$objdir/serialization/$f.o" \
        -DBOOST_SERIALIZATION_SOURCE & pids+=($!)
done
for f in $thread_files; do
    compile "$tree/libs/thread/src/$f.cpp" "$objdir/thread/$(basename "$f").o" \
        -DBOOST_THREAD_BUILD_LIB -DBOOST_THREAD_USE_LIB -DBOOST_THREAD_POSIX_DISABLED \
        -I"$tree/libs/thread/src" & pids+=($!)
done
for src in "$tree"/libs/regex/src/*.cpp; do
    compile "$src" "$objdir/regex/$(basename "$src" .cpp).o" & pids+=($!)
done
fail=0
for p in "${pids[@]}"; do wait "$p" || fail=1; done
[ "$fail" -eq 0 ] || { echo "boost-$arch: a source failed to compile" >&2; exit 1; }

for lib in serialization thread regex; do
    "$ar" rcs "$prefix.tmp/lib/libboost_$lib.a" "$objdir/$lib"/*.o
done
rm -rf "$objdir"

# A CMake package of the same shape as Boost's own BoostConfig.cmake, so that
# find_package(Boost 1.74 EXACT CONFIG) works here and with a real Windows
# installation of Boost alike.
cfgdir="$prefix.tmp/lib/cmake/Boost-1.74.0"
mkdir -p "$cfgdir"
cat > "$cfgdir/BoostConfigVersion.cmake" <<'CFG'
set(PACKAGE_VERSION "1.74.0")
if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION OR
   (NOT PACKAGE_FIND_VERSION_EXACT AND PACKAGE_FIND_VERSION VERSION_LESS PACKAGE_VERSION))
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
CFG
cat > "$cfgdir/BoostConfig.cmake" <<'CFG'
# Boost 1.74 built for a mingw-w64 target by scripts/build-boost.sh.
get_filename_component(_orva_boost_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
set(Boost_VERSION 1.74.0)
set(Boost_INCLUDE_DIRS "${_orva_boost_prefix}/include")
if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  set_target_properties(Boost::headers PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_orva_boost_prefix}/include"
    INTERFACE_INCLUDE_DIRECTORIES "${_orva_boost_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS "BOOST_ALL_NO_LIB")
  add_library(Boost::boost ALIAS Boost::headers)
endif()
foreach(_c serialization thread regex)
  if(NOT TARGET Boost::${_c})
    add_library(Boost::${_c} STATIC IMPORTED)
    set_target_properties(Boost::${_c} PROPERTIES
      IMPORTED_LOCATION "${_orva_boost_prefix}/lib/libboost_${_c}.a"
      INTERFACE_LINK_LIBRARIES Boost::headers)
  endif()
  set(Boost_${_c}_FOUND TRUE)
endforeach()
set_property(TARGET Boost::thread APPEND PROPERTY
  INTERFACE_COMPILE_DEFINITIONS BOOST_THREAD_USE_LIB)
set(Boost_FOUND TRUE)
CFG

echo "$version_stamp" > "$prefix.tmp/.built"
# The header link was made for the temporary folder; make it again in place.
rm -rf "$prefix"
mv "$prefix.tmp" "$prefix"
ln -sfn /usr/include/boost "$prefix/include/boost"
echo "boost-$arch: built in $prefix"
