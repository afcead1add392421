/*
 * Queues host work on a shared pool and words its failures. Each job is wrapped so that an
 * exception ends in the log, also when the job runs inside `submit`. An exception caught from an
 * operation becomes an `Error`, which is then put into a sentence by its errno or its kind.
 */
#include "lorv_app/hosts/host_ops.hpp"

#include <cerrno>

#include "lorv_core/base/log.hpp"
#include "lorv_core/base/threads.hpp"

namespace lorv_app::hosts {

namespace blocking {

namespace {

constexpr std::string_view kTarget = "lorv_app::hosts";

// No failure of a job may end its worker or the process.
void run_job(Job& job) {
    try {
        job();
    } catch (...) {
        // `off_thread` already turns an operation's exception into its result, so from such a job
        // only the steps around it, such as the post, can end here.
        lorv_core::base::log::warn(kTarget, "a host operation failed: {}",
                                   thrown_error(std::current_exception()).to_string());
    }
}

lorv_core::base::workers::Options pool_options(Options options) {
    return {.max_workers = options.max_workers,
            .idle_exit = options.idle_exit,
            .start_thread = std::move(options.start_thread),
            .thread_name = "lorv-host-op",
            .log_target = std::string(kTarget),
            .worker_noun = "host-op thread",
            .run_here_without_workers = true};
}

}  // namespace

Pool::Pool(Options options) : pool_(pool_options(std::move(options))) {}

void Pool::submit(Job job) {
    (void)pool_.submit([job = std::move(job)]() mutable { run_job(job); });
}

Pool& pool() {
    // Never deleted, so workers still running at process exit do not meet a destroyed pool.
    static auto* p = new Pool();
    return *p;
}

}  // namespace blocking

Error thrown_error(std::exception_ptr e) {
    try {
        // An `exception_ptr` can only be examined by rethrowing it; a thrown value outside
        // std::exception carries no message to add.
        std::rethrow_exception(std::move(e));
    } catch (const std::exception& ex) {
        return Error(lorv_core::base::ErrorKind::Other, std::string("host operation failed: ") + ex.what());
    } catch (...) {
        return Error(lorv_core::base::ErrorKind::Other, "host operation failed");
    }
}

std::string error_text(const Error& error) {
    using lorv_core::base::ErrorKind;
    // The errno goes first, being more exact than the kind: ENOSPC gives the disk-space sentence
    // whatever kind the error has.
    switch (error.os_errno()) {
        case EROFS: return "That location is read-only.";
        case ENOSPC: return "There is no space left on the disk.";
        case EBUSY: return "Something else has it open.";
        default: break;
    }
    switch (error.kind()) {
        case ErrorKind::NotFound: return "It is not there any more.";
        case ErrorKind::PermissionDenied: return "You do not have permission.";
        case ErrorKind::TimedOut: return "The machine did not answer in time.";
        default: return error.to_string();
    }
}

std::string notification_text(std::string_view context, const Error& error) {
    return std::string(context) + ": " + error_text(error);
}

}  // namespace lorv_app::hosts
