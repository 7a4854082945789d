/*
 * Reports a program fault through one process-wide hook and then throws it. The hook pointer is
 * atomic and never null, so panic() calls it unchecked even while another thread swaps it.
 */
#include "platform/panic.hpp"

#include <atomic>
#include <cstdio>

#ifndef _WIN32
#include <pthread.h>
#endif

namespace halvore::platform {

namespace {

std::atomic<PanicHook> installed_hook{&default_panic_hook};

// One string per thread, so no lock is needed; a reference from current_thread_name() must not
// outlive its thread.
thread_local std::string thread_name;

}  // namespace

void panic(std::string message, std::source_location where) {
    Panic p{std::move(message), where};
    // If the hook itself throws, its exception leaves here instead of the Panic.
    installed_hook.load()(p);
    throw p;
}

PanicHook set_panic_hook(PanicHook hook) {
    return installed_hook.exchange(hook != nullptr ? hook : &default_panic_hook);
}

void default_panic_hook(const Panic& panic) {
    const std::string& name = thread_name.empty() ? std::string("<unnamed>") : thread_name;
    std::fprintf(stderr, "thread '%s' panicked at %s:%u:\n%s\n", name.c_str(), panic.where.file_name(),
                 static_cast<unsigned>(panic.where.line()), panic.message.c_str());
    std::fflush(stderr);
}

void set_current_thread_name(std::string name) {
    thread_name = std::move(name);
#ifndef _WIN32
    // Linux allows 15 bytes and a NUL; the full name is the one the program reports.
    ::pthread_setname_np(::pthread_self(), thread_name.substr(0, 15).c_str());
#endif
}

const std::string& current_thread_name() { return thread_name; }

}  // namespace halvore::platform
