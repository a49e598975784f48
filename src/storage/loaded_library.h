#pragma once

#include <QLibrary>
#include <QString>

namespace corvane {

// A library loaded when first needed, not at start, and its functions looked up by name.
template <typename Functions>
struct LoadedLibrary {
    Functions functions;
    QString problem; // why it could not be loaded; empty once it is
};

// `resolve` fills the functions from the library and gives the name of one it lacks.
template <typename Functions, typename Resolve>
LoadedLibrary<Functions> loadLibrary(const QString &name, Resolve resolve)
{
    LoadedLibrary<Functions> loaded;
    QLibrary library(name);
    if (!library.load()) {
        loaded.problem = library.errorString();
        return loaded;
    }
    loaded.problem = resolve(library, loaded.functions);
    return loaded; // the library stays loaded: a QLibrary unloads only when asked
}

// One function of a list resolved into `functions`, as `resolve` above does.
#define CORVANE_RESOLVE_FUNCTION(name)                                                                                 \
    functions.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                                      \
    if (!functions.name)                                                                                               \
        return QStringLiteral(#name);

} // namespace corvane
