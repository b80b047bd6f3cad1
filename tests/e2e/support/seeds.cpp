/*
 * Makes temporary folders and fills them with seeds by running the checkout's make-queue-seed or a
 * short shell copy and edit. The makeQueueSeed without entries hands an empty JSON list to the
 * other one. Both seed makers return the outcome of the command they ran, so the caller has to
 * look at its status.
 */
#include "seeds.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace e2e {

std::string makeTempFolder(const std::string& prefix)
{
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp writes the real name over the X's in pattern itself, so pattern then names the new
    // folder.
    return ::mkdtemp(&pattern[0]) ? pattern : std::string();
}

void removeTempFolder(const std::string& folder)
{
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::remove_all(folder, ignored);
}

Outcome makeQueueSeed(const std::string& folder, const std::vector<std::string>& options, const std::string& name)
{
    return makeQueueSeed(folder, "[]", options, name);
}

Outcome makeQueueSeed(const std::string& folder, const std::string& entries, const std::vector<std::string>& options,
                      const std::string& name)
{
    const std::string entriesFile = folder + "/" + name + ".entries";
    // The unnamed stream closes at the end of this statement, before the script starts.
    std::ofstream(entriesFile) << entries;
    std::vector<std::string> argv{std::string(KRT_SOURCE_DIR) + "/devhost/lib/make-queue-seed"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(entriesFile);
    argv.push_back(folder + "/" + name);
    return run(argv);
}

Outcome makeOlderSchemas(const std::string& folder)
{
    return run({"/bin/sh", "-c",
                "mkdir \"$1\" && cp \"$2\"/*.json \"$1\" && sed -i 's/KRT.v2_3_6.KRT\"/KRT.v2_2_0.KRT\"/' "
                "\"$1\"/KRTProvider_Lyn10.json",
                "sh", folder + "/old-schemas", std::string(KRT_SOURCE_DIR) + "/schemas"});
}

} // namespace e2e
