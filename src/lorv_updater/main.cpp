// lorv-updater: the update installer. The interface runs it twice for one
// update: "verify" after a download, "install" when it quits to apply it.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lorv_core/base/overload.hpp"
#include "lorv_core/base/version.hpp"
#include "lorv_updater/args.hpp"
#include "lorv_updater/install.hpp"
#include "lorv_updater/verify.hpp"

// Runs one plan and turns its result into the exit status: 0 for success, 1 after printing the
// error to stderr. Malformed arguments and a failed mode share that ending.
int main(int argc, char** argv) {
    // Skips the program's name. The views point into argv, which outlives them.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("%s\n\nThe interface runs it: \"verify\" checks a downloaded release against its signed checksum\n"
                    "list and the installed build, \"install\" replaces the installed build with it once the\n"
                    "interface has quit, and puts the old one back when the new one does not start.\n",
                    std::string(lorv_updater::kUsage).c_str());
        // Flushing here lets a failed write of the help text show in the exit status.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    auto plan = lorv_updater::parse_args(args);
    lorv_core::base::Result<void> result;
    if (!plan) {
        result = std::unexpected(plan.error());
    } else {
        // std::visit needs a handler for each alternative of Plan, so a mode added there without
        // one here does not compile. All handlers must return the same type, and the first spells
        // it out because "return {}" gives nothing to deduce it from.
        result = std::visit(lorv_core::base::Overload{
                                [](const lorv_updater::ShowVersion&) -> lorv_core::base::Result<void> {
                                    std::printf("lorv-updater %s\n", std::string(lorv_core::base::version()).c_str());
                                    return {};
                                },
                                [](const lorv_updater::VerifyPlan& p) { return lorv_updater::verify(p.staged, p.allow_downgrade); },
                                [](const lorv_updater::InstallPlan& p) { return lorv_updater::install(p); },
                            },
                            *plan);
    }
    if (result) return 0;
    std::fprintf(stderr, "lorv-updater: %s\n", result.error().to_string().c_str());
    return 1;
}
