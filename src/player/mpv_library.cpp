// libmpv and the codecs it brings along are some two hundred shared libraries: linked to the
// program, the dynamic loader resolves all of them before main() runs, which is a good part of
// the start. These definitions stand in for the libmpv functions the program uses and load the
// library when the first of them is called (the first player), then forward to it. Without the
// library, mpv_create() gives no handle and the players report that as they would any failure.
#include <mpv/client.h>
#include <mpv/render.h>

#include <cstdio>
#include <dlfcn.h>

namespace {
void* library() {
    static void* const handle = [] {
        void* h = dlopen(KELORA_MPV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!h)
            std::fprintf(stderr, "kelora: cannot load %s: %s\n", KELORA_MPV_LIBRARY, dlerror());
        return h;
    }();
    return handle;
}

template <typename F> F symbol(const char* name) {
    void* h = library();
    return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}
} // namespace

// One forwarding definition per function; `fallback` is what a call gives without the library.
#define KELORA_MPV_FORWARD(ret, name, params, args, fallback)                                                \
    extern "C" ret name params {                                                                             \
        using Fn = ret(*) params;                                                                            \
        static const Fn fn = symbol<Fn>(#name);                                                              \
        if (!fn)                                                                                             \
            return fallback;                                                                                 \
        return fn args;                                                                                      \
    }

KELORA_MPV_FORWARD(mpv_handle*, mpv_create, (void), (), nullptr)
KELORA_MPV_FORWARD(int, mpv_initialize, (mpv_handle * ctx), (ctx), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(void, mpv_terminate_destroy, (mpv_handle * ctx), (ctx), void())
KELORA_MPV_FORWARD(const char*, mpv_error_string, (int error), (error), "libmpv is not available")
KELORA_MPV_FORWARD(void, mpv_free_node_contents, (mpv_node * node), (node), void())
KELORA_MPV_FORWARD(int, mpv_set_option_string, (mpv_handle * ctx, const char* name, const char* data),
                   (ctx, name, data), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(int, mpv_request_log_messages, (mpv_handle * ctx, const char* level), (ctx, level),
                   MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(int, mpv_command, (mpv_handle * ctx, const char** args), (ctx, args),
                   MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(int, mpv_command_ret, (mpv_handle * ctx, const char** args, mpv_node* result),
                   (ctx, args, result), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(int, mpv_command_async, (mpv_handle * ctx, uint64_t reply, const char** args),
                   (ctx, reply, args), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(int, mpv_set_property, (mpv_handle * ctx, const char* name, mpv_format format, void* data),
                   (ctx, name, format, data), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(int, mpv_set_property_string, (mpv_handle * ctx, const char* name, const char* data),
                   (ctx, name, data), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(int, mpv_set_property_async,
                   (mpv_handle * ctx, uint64_t reply, const char* name, mpv_format format, void* data),
                   (ctx, reply, name, format, data), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(int, mpv_observe_property,
                   (mpv_handle * ctx, uint64_t reply, const char* name, mpv_format format),
                   (ctx, reply, name, format), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(mpv_event*, mpv_wait_event, (mpv_handle * ctx, double timeout), (ctx, timeout), nullptr)
KELORA_MPV_FORWARD(void, mpv_set_wakeup_callback, (mpv_handle * ctx, void (*cb)(void*), void* d),
                   (ctx, cb, d), void())
KELORA_MPV_FORWARD(int, mpv_render_context_create,
                   (mpv_render_context * *res, mpv_handle* mpv, mpv_render_param* params), (res, mpv, params),
                   MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(void, mpv_render_context_set_update_callback,
                   (mpv_render_context * ctx, mpv_render_update_fn callback, void* callbackCtx),
                   (ctx, callback, callbackCtx), void())
KELORA_MPV_FORWARD(uint64_t, mpv_render_context_update, (mpv_render_context * ctx), (ctx), 0)
KELORA_MPV_FORWARD(int, mpv_render_context_render, (mpv_render_context * ctx, mpv_render_param* params),
                   (ctx, params), MPV_ERROR_UNINITIALIZED)
KELORA_MPV_FORWARD(void, mpv_render_context_free, (mpv_render_context * ctx), (ctx), void())
