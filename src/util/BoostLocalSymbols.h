// Boost.Serialization marks the functions of its singletons
// __declspec(dllexport) so that no linker drops them as unreferenced, and a
// few inline members of its code conversion facet as exported symbols; in a
// DLL all of them would become part of the DLL's interface. Given to every
// source of the library before anything else (a forced include), this keeps
// them inside: the library refers to each one it uses, so none is dropped.
// Boost is linked statically here, so no Boost declaration needs either
// marker to be exported.
#ifndef ORVA_UTIL_BOOSTLOCALSYMBOLS_H
#define ORVA_UTIL_BOOSTLOCALSYMBOLS_H

#include <boost/config.hpp>
#include <boost/serialization/force_include.hpp>

#undef BOOST_DLLEXPORT
#define BOOST_DLLEXPORT
#undef BOOST_SYMBOL_EXPORT
#define BOOST_SYMBOL_EXPORT

#endif
