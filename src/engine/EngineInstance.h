// The process-wide engine behind both exported interfaces, and the end of
// everything the library made when it is unloaded.
#ifndef ORVA_ENGINE_ENGINEINSTANCE_H
#define ORVA_ENGINE_ENGINEINSTANCE_H

class AdBlockEngine;

// The engine of the latest init; null before the first.
AdBlockEngine* currentEngine();

// Makes engine (completely built) the current one. The engine it replaces
// is neither stopped nor freed, since its threads may run; it is freed with
// the library.
void installEngine(AdBlockEngine* engine);

// Frees every engine and closes the file logger. Only for the library's
// unload by FreeLibrary: no thread of the library runs any more then (each
// holds a reference to the library), and a later load starts afresh.
void releaseLibraryObjects();

#endif
