#include "wrapperlib/src/Remote/ipc/IPCServer.h"

#include "wrapperlib/src/Remote/ipc/NamedPipeServer.h"

namespace Norvane::IPC {

IPCServer::IPCServer(std::string name) : IMessageServer(name), mImpl(std::make_unique<NamedPipeServer>(std::move(name))) {}

IPCServer::~IPCServer() {
  mImpl->Stop();
  mImpl.reset();
}

void IPCServer::SetThreadName(const std::string& name) { mImpl->SetThreadName(name); }
bool IPCServer::Start(MessageHandler handler) { return mImpl->Start(std::move(handler)); }
bool IPCServer::IsRunning() { return mImpl->IsRunning(); }
bool IPCServer::Stop() { return mImpl->Stop(); }
void IPCServer::Send(std::weak_ptr<Session> session, const std::string& text) { mImpl->Send(std::move(session), text); }
bool IPCServer::HasPendingSends() { return mImpl->HasPendingSends(); }
bool IPCServer::IsListening() { return mImpl->IsListening(); }
uint32_t IPCServer::CountConnectedSessions() { return mImpl->CountConnectedSessions(); }
void IPCServer::PostLocalMessage(const std::string& source, const std::string& text) {
  mImpl->PostLocalMessage(source, text);
}

} // namespace Norvane::IPC
