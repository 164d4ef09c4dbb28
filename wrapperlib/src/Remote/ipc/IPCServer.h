#pragma once

#include "wrapperlib/src/Remote/ipc/IMessageServer.h"

#include <memory>

namespace Norvane::IPC {

// What owners hold: forwards every operation to the platform's server on the same channel and
// stops it when destroyed.
class IPCServer : public IMessageServer {
public:
  explicit IPCServer(std::string name);
  ~IPCServer() override;

  void SetThreadName(const std::string& name) override;
  bool Start(MessageHandler handler) override;
  bool IsRunning() override;
  bool Stop() override;
  void Send(std::weak_ptr<Session> session, const std::string& text) override;
  bool HasPendingSends() override;
  bool IsListening() override;
  uint32_t CountConnectedSessions() override;
  void PostLocalMessage(const std::string& source, const std::string& text) override;

private:
  std::unique_ptr<IMessageServer> mImpl;
};

} // namespace Norvane::IPC
