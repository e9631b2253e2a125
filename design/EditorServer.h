#pragma once
// The design program's local server for breveditor's web resources, used when the option
// FckEdtorShowType is 1: pages reach "http://127.0.0.1:<port>/<type>/<name>". It answers by
// the same resource protocol as the input page's endpoint, from a module loaded once, and as
// the endpoint only to requests for itself (RefuseOtherHost), reading no body beyond the
// endpoint's limit (LimitRequestBodies).
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace httplib {
struct Response;
}

// A resource request on the editor server: as the endpoint's, except that "/" is not answered.
bool ServeEditorResource(HMODULE module, const std::string& path, httplib::Response& response);

class EditorServer {
public:
    // `module` stays loaded while the server runs (the main window's EditorModule).
    explicit EditorServer(HMODULE module);
    ~EditorServer();
    EditorServer(const EditorServer&) = delete;
    EditorServer& operator=(const EditorServer&) = delete;

    // Binds 127.0.0.1:port alone (replacing an earlier binding) and serves; false when the
    // port could not be bound.
    bool Start(int port);
    void Stop();
    bool Listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Where the editor server takes its ports from (the system's free ports; tests replace it).
extern std::function<int()> EditorServerPort;

// Binds the server to a port from nextPort, up to `tries` attempts, each with a new port.
// Returns the last port tried; listening tells whether one was bound.
int StartEditorServer(EditorServer& server, const std::function<int()>& nextPort, bool& listening, int tries = 10);
