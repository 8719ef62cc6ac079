// Launching the system's own bundles: a bundle X.app (or .prefPane) is
// started by running its program Contents/MacOS/X, with "--root R" when the
// system runs under a root other than "/". The program is detached: it
// outlives the caller.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// The program inside bundlePath (a real path): <bundle>/Contents/MacOS/<name>.
QString hvBundleProgram(const QString& bundlePath);

// The arguments every program of the system gets: "--root R" under a root
// other than "/", else none.
QStringList hvRootArguments();

// Starts the bundle's program, detached; false (after a log line) when it
// could not be started.
bool hvLaunchBundle(const QString& bundlePath);
