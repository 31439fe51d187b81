// PENDING: placeholders for readers not written yet, so callers link. Each
// answers as if the request granted nothing and the screen showed nothing;
// every one is replaced (and tested) as its reader lands.
#include "ToviReflex/Evidence/TaskIntent.h"

namespace ToviReflex {

TaskIntent::TaskIntent(std::string_view request) : text(request) {}
TaskIntent::Line::Line(std::string_view) {}
TaskIntent TaskIntent::without(WaiverKind) const { return *this; }


}  // namespace ToviReflex
