#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Norvane::IPC {

// A server of short text messages on one local channel. The owner starts it with a handler,
// which the server's own thread calls once per request and once per locally posted message.
class IMessageServer {
public:
  // One peer of a server.
  class Session {
  public:
    virtual ~Session() = default;
    // Gives the reply to the current request; false when none was asked for or one was given.
    virtual bool Send(const std::string& reply) = 0;
    virtual bool IsRemote() const = 0;
    virtual std::string GetName() const = 0;
    virtual int64_t GetId() const = 0;
  };

  // The session of a locally posted message: nobody to answer.
  class DummySession : public Session {
  public:
    explicit DummySession(std::string name) : mName(std::move(name)) {}
    bool Send(const std::string&) override { return false; }
    bool IsRemote() const override { return false; }
    std::string GetName() const override { return mName; }
    int64_t GetId() const override { return -1; }

  private:
    std::string mName;
  };

  // Runs on the server's thread while the server holds its locks: it may use the session and
  // IsRunning, but none of the server's other operations.
  using MessageHandler = std::function<void(std::shared_ptr<Session> session, std::string& message, bool replyRequested)>;

  explicit IMessageServer(std::string name) : mName(std::move(name)) {}
  virtual ~IMessageServer() = default;
  IMessageServer(const IMessageServer&) = delete;
  IMessageServer& operator=(const IMessageServer&) = delete;

  virtual void SetThreadName(const std::string& name) { (void)name; }
  virtual bool Start(MessageHandler handler) = 0;
  virtual bool IsRunning() = 0;
  virtual bool Stop() = 0;
  // Queues a notification for the session; it goes out when the session can take one.
  virtual void Send(std::weak_ptr<Session> session, const std::string& text) = 0;
  virtual bool HasPendingSends() = 0;
  virtual bool IsListening() = 0;
  virtual uint32_t CountConnectedSessions() = 0;
  // Queues a message for the handler, which receives it with a DummySession named `source`.
  virtual void PostLocalMessage(const std::string& source, const std::string& text) = 0;

protected:
  const std::string mName;
};

} // namespace Norvane::IPC
