/*
 * Serves the editor's web resources on the local machine from a background thread.
 * StartEditorServer asks for ports until one can be bound; Start binds on the calling thread, so a
 * taken port is known at once, and then leaves the accept loop to the worker. Stop ends that loop,
 * waits for the worker and frees the server. Start and Stop take no lock, so one thread should
 * call both.
 */
#include <httplib.h>

#include "EditorServer.h"

#include <thread>

#include "InputPageEndpoint.h"
#include "commonfunction.h"

std::function<int()> EditorServerPort = [] { return GetFreeTcpPort(); };

int StartEditorServer(EditorServer& server, const std::function<int()>& nextPort, bool& listening, int tries) {
    listening = false;
    int port = 0;
    // Each attempt asks for a new port, because a free one can be taken before the bind. With no
    // attempts the result is port 0 and not listening.
    for (int i = 0; i < tries && !listening; ++i) {
        port = nextPort();
        listening = server.Start(port);
    }
    return port;
}

bool ServeEditorResource(HMODULE module, const std::string& path, httplib::Response& response) {
    return ServeModuleResource(module, path, response);
}

// The thread uses the server through a plain pointer, so the server has to outlive it.
struct EditorServer::Impl {
    HMODULE module = nullptr;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
};

EditorServer::EditorServer(HMODULE module) : impl_(std::make_unique<Impl>()) { impl_->module = module; }

EditorServer::~EditorServer() { Stop(); }

bool EditorServer::Start(int port) {
    Stop();
    // This check follows Stop, so an invalid port also ends an earlier binding.
    if (port <= 0 || port > 65535) return false;
    auto server = std::make_unique<httplib::Server>();
    // An exclusive bind: a port another program listens on counts as taken.
    server->set_socket_options([](SOCKET sock) {
        BOOL yes = TRUE;
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof(yes));
    });
    server->set_keep_alive_timeout(2);
    server->set_tcp_nodelay(true);
    server->set_default_headers({{"Server", "Brevanto"}});
    LimitRequestBodies(*server, kMaxRequestBodyBytes);
    // The handler captures copies of the module and port and does not reach back into this object.
    const HMODULE module = impl_->module;
    // Every request for this server is answered 200 first; a resource path then gets its bytes
    // or the 404.
    auto handler = [module, port](const httplib::Request& req, httplib::Response& res) {
        // Requests for another host are refused before a resource is looked up.
        if (RefuseOtherHost(req, port, res)) return;
        res.status = 200;
        ServeEditorResource(module, req.path, res);
    };
    server->Get(".*", handler);
    server->Post(".*", handler);
    // A failed bind leaves impl_ without a server, and the local one is freed on return.
    if (!server->bind_to_port("127.0.0.1", port)) return false;
    impl_->server = std::move(server);
    httplib::Server* s = impl_->server.get();
    impl_->thread = std::thread([s] { s->listen_after_bind(); });
    // Stop() only reaches a server that runs its accept loop.
    for (int i = 0; i < 2000 && !s->is_running(); ++i) Sleep(1);
    return true;
}

void EditorServer::Stop() {
    // The order matters: stop ends the accept loop, join waits for it, and only then may the
    // server go.
    if (impl_->server) impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->server.reset();
}

bool EditorServer::Listening() const { return impl_->server && impl_->server->is_running(); }
