#pragma once

#include "app/CollectorServices.h"

namespace portsmith {

class ModelLink;

// The body of "Update IDs", on a background task: a log line, each database
// fetched in turn (PCI first, never both at once), the names read again, the
// one result line, a silent rescan that keeps ticks and connector choices,
// and the end of the update on the model. Throws ModelGone when the model
// goes before it is done.
void performIDsDatabaseUpdate(const ModelLink& model, const CollectorServices& services);

// Said after a result line with a failure in it, in the window and on the
// command line: the line says what failed, this what it leaves and what to do.
QString idsUpdateFailureAdvice();

} // namespace portsmith
