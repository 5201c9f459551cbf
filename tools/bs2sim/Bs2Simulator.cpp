#include "Bs2Simulator.h"

#include "ApiRoutes.h"
#include "FaultPlan.h"
#include "SelfSignedCertificate.h"
#include "SimulatorPlatform.h"
#include "UserGenerator.h"
#include "UserStore.h"
#include "base/Exception.h"

#include <httplib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace bs2sim {

namespace {

const char *const ApiPrefix = "/api/";
const char *const TnaPrefix = "/tna/";
constexpr std::size_t EventPeople = 40; // the users who appear in the access log
constexpr std::size_t SendBlockSize = 256 * 1024;
constexpr std::size_t RecordedRequestLimit = 10000; // a long demo run must not grow without end

std::string lowerCase(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The client meets a connection closed without any answer.
void dropConnection(const httplib::Request &request)
{
    shutDownConnections(request.local_port, request.remote_port);
}

Answer faultAnswer(FaultKind kind, int value)
{
    switch (kind) {
    case FaultKind::Status:
        return failureAnswer(value, std::to_string(value),
                             "Simulated failure with HTTP status " + std::to_string(value) + ".");
    case FaultKind::Malformed:
        return textAnswer(200, "{\"Response\": {\"code\": \"0\" \"message\": \"Success\"");
    case FaultKind::JsonArray:
        return textAnswer(200, "[" + successEnvelope().dump() + "]");
    default:
        return {};
    }
}

// The connections the server holds open: each is one task of its queue, from the accept to the close.
class OpenConnections
{
public:
    void opened()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        ++FCount;
    }
    void closed()
    {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            --FCount;
        }
        FNone.notify_all();
    }
    // Whether none is left by then.
    bool awaitNone(std::chrono::milliseconds within)
    {
        std::unique_lock<std::mutex> lock(FMutex);
        return FNone.wait_for(lock, within, [this] { return FCount == 0; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FNone;
    int FCount = 0;
};

// The server library's own thread pool, telling OpenConnections of each connection it serves.
class CountingThreadPool : public httplib::TaskQueue
{
public:
    explicit CountingThreadPool(OpenConnections &open) : FOpen(open) {}
    void enqueue(std::function<void()> connection) override
    {
        FOpen.opened();
        FPool.enqueue([this, connection = std::move(connection)] {
            connection();
            FOpen.closed();
        });
    }
    void shutdown() override { FPool.shutdown(); }

private:
    OpenConnections &FOpen;
    httplib::ThreadPool FPool{CPPHTTPLIB_THREAD_POOL_COUNT};
};

} // namespace

class Simulator::Impl
{
public:
    explicit Impl(Options options) : FOptions(std::move(options)), FRoutes(FOptions, FStore, FCards, FSite)
    {
        UserGenerator(FOptions.seed).generate(FStore, FCards, FOptions.users, FOptions.spareCards);
        FSite.generateEvents(FStore.people(EventPeople), FOptions.events);
        releaseFreeMemory(); // the generator's scratch memory, before serving
    }

    ~Impl() { stop(); }

    int start(int port);
    void stop();
    void handle(const httplib::Request &request, httplib::Response &response);

    const Options FOptions;
    UserStore FStore;
    CardStore FCards;
    DeviceSite FSite;
    ApiRoutes FRoutes;
    FaultPlan FFaults;
    std::unique_ptr<SelfSignedCertificate> FCertificate;
    OpenConnections FConnections;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FListener;
    int FPort = 0;

    mutable std::mutex FMutex; // guards what follows
    std::deque<RecordedRequest> FRequests;
    std::map<std::pair<std::string, std::string>, Answer> FCannedAnswers;
    bool FStopping = false;
    std::condition_variable FStopped; // ends pending delays when the server stops

private:
    void record(const httplib::Request &request);
    std::optional<Answer> cannedAnswer(const httplib::Request &request) const;
    bool waitUnlessStopping(int milliseconds);
};

int Simulator::Impl::start(int port)
{
    if (FServer)
        return FPort;
    ignoreBrokenPipes(); // connections are shut down under the clients and by them
    if (FOptions.https) {
        if (!FCertificate)
            FCertificate = std::make_unique<SelfSignedCertificate>(FOptions.certificateHost);
        FServer = std::make_unique<httplib::SSLServer>(FCertificate->certificateFile().c_str(),
                                                       FCertificate->keyFile().c_str());
    } else {
        FServer = std::make_unique<httplib::Server>();
    }
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        handle(request, response);
    };
    FServer->Get(".*", handler).Post(".*", handler).Put(".*", handler).Delete(".*", handler);
    FServer->Patch(".*", handler);
    FServer->new_task_queue = [this] { return new CountingThreadPool(FConnections); };
    FServer->set_payload_max_length(64 * 1024 * 1024);
    // An answer goes out as several writes; with Nagle each waits for the client's delayed ACK (some 30 ms).
    FServer->set_tcp_nodelay(true);

    if (!FServer->is_valid()) {
        FServer.reset();
        throw Exception("The server simulator cannot load its HTTPS certificate. Check the OpenSSL "
                        "installation, or start it without HTTPS.");
    }
    const bool bound = port == 0 ? (FPort = FServer->bind_to_any_port("127.0.0.1")) > 0
                                 : FServer->bind_to_port("127.0.0.1", port);
    if (!bound) {
        FServer.reset();
        throw Exception(QString("The server simulator cannot listen on 127.0.0.1:%1. Choose another port "
                                "or stop the program that uses it.")
                            .arg(port));
    }
    if (port != 0)
        FPort = port;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = false;
    }
    FListener = std::thread([server = FServer.get()] { server->listen_after_bind(); });
    // The server's stop() does nothing until its listener runs: a stop straight after the start would
    // leave the listener waiting in accept() for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!FServer->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    return FPort;
}

void Simulator::Impl::stop()
{
    if (!FServer)
        return;
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FStopped.notify_all();
    FServer->stop();
    // Idle keep-alive connections would hold the worker threads for seconds. Those their clients
    // have closed end at once; the others are looked for among all the process's sockets, which
    // takes a third of a second under wine, so only when some are left.
    if (!FConnections.awaitNone(std::chrono::milliseconds(20)))
        shutDownConnections(FPort, -1);
    if (FListener.joinable())
        FListener.join();
    FServer.reset();
    FPort = 0;
}

void Simulator::Impl::record(const httplib::Request &request)
{
    RecordedRequest recorded{request.method, request.target, {}, request.body};
    for (const auto &[name, value] : request.headers)
        recorded.headers.emplace(lowerCase(name), value);
    std::lock_guard<std::mutex> lock(FMutex);
    FRequests.push_back(std::move(recorded));
    if (FRequests.size() > RecordedRequestLimit)
        FRequests.pop_front();
}

std::optional<Answer> Simulator::Impl::cannedAnswer(const httplib::Request &request) const
{
    std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FCannedAnswers.find({request.method, request.target});
    if (found == FCannedAnswers.end())
        return std::nullopt;
    return found->second;
}

bool Simulator::Impl::waitUnlessStopping(int milliseconds)
{
    std::unique_lock<std::mutex> lock(FMutex);
    return !FStopped.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return FStopping; });
}

void Simulator::Impl::handle(const httplib::Request &request, httplib::Response &response)
{
    record(request);
    const std::string &target = request.target;
    const bool underApi = target.compare(0, std::string(ApiPrefix).size(), ApiPrefix) == 0;
    const FaultPlan::Hit fault =
        FFaults.take(underApi ? target.substr(std::string(ApiPrefix).size()) : target);

    if (fault.delayMs > 0 && !waitUnlessStopping(fault.delayMs)) {
        dropConnection(request);
        return;
    }
    if (fault.kind == FaultKind::Drop) {
        dropConnection(request);
        return;
    }

    // Truncated and Drip spoil how the real answer is sent, the others replace it.
    const bool realAnswer =
        !fault.kind || fault.kind == FaultKind::Truncated || fault.kind == FaultKind::Drip;
    Answer answer;
    if (!realAnswer) {
        answer = faultAnswer(*fault.kind, fault.value);
    } else if (std::optional<Answer> canned = cannedAnswer(request)) {
        answer = std::move(*canned);
    } else if (request.path.compare(0, std::string(TnaPrefix).size(), TnaPrefix) == 0) {
        answer = FRoutes.tnaAnswer(
            {request.method, request.path.substr(std::string(TnaPrefix).size()), {}, request.body, {}});
    } else if (!underApi) {
        answer = failureAnswer(404, Code::NotFound, "Not an API address: " + target + ".");
    } else {
        const std::string path = request.path.substr(std::string(ApiPrefix).size());
        std::multimap<std::string, std::string> query(request.params.begin(), request.params.end());
        answer = FRoutes.answer({request.method, path, std::move(query), request.body,
                                 request.get_header_value("bs-session-id")});
    }

    response.status = answer.status;
    std::string contentType = "application/json";
    for (const auto &[name, value] : answer.headers) {
        if (lowerCase(name) == "content-type")
            contentType = value;
        else
            response.set_header(name, value);
    }
    const std::shared_ptr<const AnswerBody> body =
        answer.body ? answer.body : std::make_shared<const AnswerBody>();
    // Half of the real answer, with a Content-Length that states what is sent.
    const std::size_t length = fault.kind == FaultKind::Truncated ? body->size() / 2 : body->size();
    if (length == 0) {
        response.set_content(std::string(), contentType); // a provider cannot send nothing
        return;
    }
    const int dripMs = fault.kind == FaultKind::Drip ? (fault.value > 0 ? fault.value : 1000) : 0;
    // Sent through a provider so that a list answer is neither copied whole nor compressed; the
    // pieces go out in blocks, not one socket write each.
    response.set_content_provider(
        length, contentType.c_str(),
        [this, body, length, dripMs](std::size_t offset, std::size_t size, httplib::DataSink &sink) {
            // A dripping server ends when it stops; a client that went away fails the write.
            if (dripMs > 0 && offset > 0 && !waitUnlessStopping(dripMs))
                return false;
            const std::size_t count = dripMs > 0 ? 1 : std::min({size, length - offset, SendBlockSize});
            std::string block;
            block.reserve(count);
            body->writeTo(offset, count,
                          [&block](const char *data, std::size_t count) { block.append(data, count); });
            return sink.write(block.data(), block.size());
        });
}

Simulator::Simulator(Options options) : FImpl(std::make_unique<Impl>(std::move(options))) {}

Simulator::~Simulator() = default;

int Simulator::start(int port)
{
    return FImpl->start(port);
}

void Simulator::stop()
{
    FImpl->stop();
}

int Simulator::port() const
{
    return FImpl->FPort;
}

bool Simulator::https() const
{
    return FImpl->FOptions.https;
}

std::string Simulator::certificateFile() const
{
    return FImpl->FCertificate ? FImpl->FCertificate->certificateFile() : std::string();
}

void Simulator::addFault(const Fault &fault)
{
    FImpl->FFaults.add(fault);
}

void Simulator::clearFaults()
{
    FImpl->FFaults.clear();
}

void Simulator::setAnswer(const std::string &method, const std::string &path, int status,
                          const std::string &body, const std::map<std::string, std::string> &headers)
{
    Answer answer = textAnswer(status, body);
    answer.headers.assign(headers.begin(), headers.end());
    std::lock_guard<std::mutex> lock(FImpl->FMutex);
    FImpl->FCannedAnswers[{method, path}] = std::move(answer);
}

void Simulator::clearAnswers()
{
    std::lock_guard<std::mutex> lock(FImpl->FMutex);
    FImpl->FCannedAnswers.clear();
}

void Simulator::addUserJson(const std::string &userObjectJson)
{
    if (!FImpl->FStore.storeRecord(userObjectJson))
        throw Exception(QString("The simulator cannot store this user: it must be a JSON object with a "
                                "\"user_id\": %1")
                            .arg(QString::fromStdString(userObjectJson)));
}

std::vector<RecordedRequest> Simulator::requests() const
{
    std::lock_guard<std::mutex> lock(FImpl->FMutex);
    return {FImpl->FRequests.begin(), FImpl->FRequests.end()};
}

void Simulator::clearRequests()
{
    std::lock_guard<std::mutex> lock(FImpl->FMutex);
    FImpl->FRequests.clear();
}

std::string Simulator::userJson(const std::string &userId) const
{
    return FImpl->FStore.userRecord(userId).value_or(std::string());
}

} // namespace bs2sim
