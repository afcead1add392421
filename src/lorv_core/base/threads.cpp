#include "lorv_core/base/threads.hpp"

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

#include "lorv_core/base/qos.hpp"
#include "lorv_core/base/text.hpp"
#include "lorv_core/base/thread_name.hpp"

namespace lorv_core::base::threads {

namespace {
thread_local std::string t_name = "<unnamed>";
}  // namespace

const std::string& current_name() { return t_name; }

void set_current_name(std::string_view name) {
    t_name = std::string(name);
    base::set_kernel_thread_name(name);
}

void mark_main_thread() { t_name = "main"; }

namespace {

struct SizedStart {
    std::string name;
    std::function<void()> fn;
};

void* run_sized(void* arg) {
    std::unique_ptr<SizedStart> start(static_cast<SizedStart*>(arg));
    set_current_name(start->name);
    start->fn();
    return nullptr;
}

}  // namespace

SizedThread& SizedThread::operator=(SizedThread&& other) noexcept {
    if (joinable_) std::terminate();
    id_ = other.id_;
    joinable_ = std::exchange(other.joinable_, false);
    return *this;
}

SizedThread::~SizedThread() {
    if (joinable_) std::terminate();
}

SizedThread SizedThread::start(std::string name, std::size_t stack_bytes, std::function<void()> fn) {
    pthread_attr_t attr;
    if (int rc = ::pthread_attr_init(&attr); rc != 0) throw std::system_error(rc, std::generic_category());
    int rc = ::pthread_attr_setstacksize(&attr, std::max<std::size_t>(stack_bytes, PTHREAD_STACK_MIN));
    auto start = std::make_unique<SizedStart>(SizedStart{std::move(name), std::move(fn)});
    SizedThread t;
    if (rc == 0) rc = ::pthread_create(&t.id_, &attr, run_sized, start.get());
    ::pthread_attr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_create");
    start.release();
    t.joinable_ = true;
    return t;
}

void SizedThread::join() {
    if (!joinable_) throw std::system_error(EINVAL, std::generic_category());
    joinable_ = false;
    ::pthread_join(id_, nullptr);
}

void SizedThread::detach() {
    if (!joinable_) throw std::system_error(EINVAL, std::generic_category());
    joinable_ = false;
    ::pthread_detach(id_);
}

bool qos_allowed() {
    const char* v = std::getenv("LORV_NO_QOS");
    if (!v || !*v || !text::is_valid_utf8(v)) return true;
    return std::strcmp(v, "0") == 0;
}

void promote_to_user_interactive() {
    if (qos_allowed()) base::set_user_interactive_qos();
}

}  // namespace lorv_core::base::threads
