// Seeds for vsksim that the e2e tests make in a folder of their own before
// they enter the stand-in host.
#pragma once

#include "devhost_run.h"

#include <string>
#include <vector>

namespace e2e {

// A new folder PREFIX-XXXXXX under TMPDIR (else /tmp); empty when none could be made.
std::string makeTempFolder(const std::string& prefix);
// Removes such a folder with what it holds; an empty path removes nothing.
void removeTempFolder(const std::string& folder);

// FOLDER/NAME by devhost/lib/make-queue-seed: Krt registered, an empty update
// task queue, then OPTIONS (such as "--set", "settings.RequestStatus=Staged").
Outcome makeQueueSeed(const std::string& folder, const std::vector<std::string>& options, const std::string& name);
// The same with the update task queue's ENTRIES (make-queue-seed's JSON),
// kept beside it as FOLDER/NAME.entries.
Outcome makeQueueSeed(const std::string& folder, const std::string& entries, const std::vector<std::string>& options,
                      const std::string& name);

// FOLDER/old-schemas: the checkout's schemas with a provider that names the
// types of an older version (for "--schemas").
Outcome makeOlderSchemas(const std::string& folder);

} // namespace e2e
