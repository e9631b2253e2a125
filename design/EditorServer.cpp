#include "EditorServer.h"

#include <httplib.h>

#include <thread>

#include "InputPageEndpoint.h"
#include "commonfunction.h"

struct EditorServer::Impl {
    std::wstring module;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

EditorServer::EditorServer(std::wstring resourceModule) : impl_(std::make_unique<Impl>()) {
    impl_->module = std::move(resourceModule);
}

EditorServer::~EditorServer() { Stop(); }

bool EditorServer::Start(int port) {
    Stop();
    if (port <= 0) return false;
    auto server = std::make_unique<httplib::Server>();
    server->set_default_headers({{"Server", "Brevanto"}});
    const std::wstring module = impl_->module;
    server->Get(".*", [module](const httplib::Request& req, httplib::Response& res) {
        std::wstring path = Utf8ToWide(req.path);
        size_t last = path.rfind(L'/');
        size_t prev = last == std::wstring::npos || last == 0 ? std::wstring::npos : path.rfind(L'/', last - 1);
        std::wstring name = path.substr(last + 1);
        std::wstring type = prev == std::wstring::npos ? L"" : path.substr(prev + 1, last - prev - 1);
        std::wstring error;
        std::optional<std::string> bytes = LoadModuleResource(module, type, name, &error);
        if (!bytes) {
            res.status = 404;
            return;
        }
        const char* mime = httplib::detail::find_content_type(WideToUtf8(LowerCase(name)), {});
        res.set_content(std::move(*bytes), mime ? mime : "application/octet-stream");
    });
    if (!server->bind_to_port("127.0.0.1", port)) return false;
    impl_->server = std::move(server);
    httplib::Server* s = impl_->server.get();
    impl_->thread = std::thread([s] { s->listen_after_bind(); });
    for (int i = 0; i < 2000 && !s->is_running(); ++i) Sleep(1);
    return true;
}

void EditorServer::Stop() {
    if (impl_->server) impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

bool EditorServer::Listening() const { return impl_->server && impl_->server->is_running(); }
