#pragma once
// The design program's local server for breveditor's web resources, used when the option
// FckEdtorShowType is 1: pages reach "http://127.0.0.1:<port>/<type>/<name>".
#include <memory>
#include <string>

class EditorServer {
public:
    explicit EditorServer(std::wstring resourceModule);
    ~EditorServer();
    EditorServer(const EditorServer&) = delete;
    EditorServer& operator=(const EditorServer&) = delete;

    // Binds 127.0.0.1:port (replacing an earlier binding) and serves; false when it could not.
    bool Start(int port);
    void Stop();
    bool Listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
