#include "dsa/session/ImpHalqInherent.h"

#include <algorithm>
#include <cctype>

#include "common/DDSDataReceiver.h"
#include "common/StreamManager.h"
#include "dsa/session/ModelOperation.h"
#include "transport/HTTPClientManager.h"
#include "transport/HalqException.h"
#include "transport/HalqStreamException.h"
#include "transport/InternalException.h"
#include "transport/IndependentReads.h"
#include "transport/ZureTransfer.h"
#include "transport/dds/DDSClientManager.h"
#include "transport/dds/DDSParticipant.h"

namespace {

// Releases an owned child; the session's destructor releases every child even when one fails.
template <class Release>
void ReleaseChild(Release&& release) noexcept
{
    try {
        release();
    } catch (...) {
    }
}

// Removes the first occurrence of `word`, its letters compared without regard to case.
void EraseFirstNoCase(std::string& text, std::string_view word)
{
    const auto found = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (found != text.end())
        text.erase(found, found + static_cast<std::ptrdiff_t>(word.size()));
}

bool HasStatus(const zure::BadTransfer& failure, int32_t status) { return failure.codes.count(status) != 0; }

InternalException Refusal(const ErrorStore& errors, int32_t code, std::string_view a1 = {}, std::string_view a2 = {},
                          std::string_view a3 = {}, std::string_view a4 = {})
{
    return InternalException(code, errors.formatMessage(code, a1, a2, a3, a4));
}

} // namespace

TextList SplitResourceString(const std::string& resourceName)
{
    std::string text = resourceName;
    RemoveWhiteSpace(text);
    TextList entries;
    for (std::string piece : SplitText(text, '|')) {
        EraseFirstNoCase(piece, "TCPIP::");
        EraseFirstNoCase(piece, "::INSTR");
        if (piece.find("::") == std::string::npos && piece.find(',') != std::string::npos) {
            // A comma list is the whole host list: it takes the place of the entries gathered so
            // far, so "a|b,c" opens b and c. Callers' resource strings rely on this.
            entries = SplitText(piece, ',');
        } else {
            entries.push_back(std::move(piece));
        }
    }
    return entries;
}

ImpHalqInherent::ImpHalqInherent(std::unique_ptr<ImpDsaState> sessionState)
    : errorStore(&functionLogger),
      functionLogger(&errorStore),
      selfTestLogger(&errorStore),
      state(std::move(sessionState)),
      root(this)
{
    if (!state)
        state = std::make_unique<ImpDsaState>();
    streamManager = std::make_unique<StreamManager>(errorStore, clientManager.get());
}

ImpHalqInherent::~ImpHalqInherent()
{
    // The receiver's readers live on the client manager's participant.
    ReleaseChild([this] { ddsDataReceiver.reset(); });
    ReleaseChild([this] { streamManager.reset(); });
    ReleaseChild([this] { state.reset(); });
    ReleaseChild([this] { clientManager.reset(); });
}

OptionParseFields ImpHalqInherent::optionParseFields()
{
    return OptionParseFields{options, slotLists, slotValues, errorStore, functionLogger, selfTestLogger};
}

void ImpHalqInherent::ParseOptionString(const std::string& optionString) { ::ParseOptionString(optionString, *this); }

int32_t ImpHalqInherent::get_Initialized(bool& initialized)
{
    functionLogger.logCall("ImpHalqInherent::get_Initialized");
    initialized = isInitialized();
    return 0;
}

int32_t ImpHalqInherent::Initialize(const std::string& resourceName, bool idQuery, bool reset)
{
    return Initialize(resourceName, idQuery, reset, std::string());
}

int32_t ImpHalqInherent::Initialize(const std::string& resourceName, bool idQuery, bool reset,
                                    const std::string& optionString)
{
    bool optionsParsed = false;
    try {
        try {
            InitializeSteps(resourceName, idQuery, reset, optionString, optionsParsed);
        } catch (...) {
            TranslateOperationFailure(*this, Ladder::I, {});
        }
    } catch (...) {
        // The error line is in the log by now. The logs the option parse opened are closed, so
        // that the next Initialize, which names them again, is not refused as "already open".
        if (optionsParsed) {
            functionLogger.close();
            selfTestLogger.close();
        }
        throw;
    }
    state->initialized = true;
    return errorStore.checkThreadErrors();
}

void ImpHalqInherent::InitializeSteps(const std::string& resourceName, bool idQuery, bool reset,
                                      const std::string& optionString, bool& optionsParsed)
{
    if (isInitialized())
        throw Refusal(errorStore, E_IVI_ALREADY_INITIALIZED);

    RegisterDriverMessages();
    errorStore.clear();

    options.idQuery = idQuery;
    options.reset = reset;
    options.resourceName = resourceName;

    optionsParsed = true;
    ParseOptionString(optionString);
    RefuseConflictingOptions();

    CreateClientManager();
    clientManager->reset();
    clientManager->lnpPort = options.lnpPort;
    if (auto* http = dynamic_cast<HTTPClientManager*>(clientManager.get()))
        http->setCacheEnabled(options.cache);
    streamManager->preferPcie = options.preferPcieConnection;

    functionLogger.addStringArgument("resourceName", resourceName);
    functionLogger.addBoolArgument("idQuery", idQuery);
    functionLogger.addBoolArgument("reset", reset);
    functionLogger.addStringArgument("optionString", optionString);
    functionLogger.logCall("ImpHalqInherent::Initialize");

    ConnectResource(resourceName);
    CheckDdsData();
    if (options.lnpTimeout > 0)
        clientManager->setTimeout(options.lnpTimeout);
    RegisterPathPrefixes(reset);
}

void ImpHalqInherent::RefuseConflictingOptions()
{
    struct Conflict {
        bool first;
        const char* firstName;
        bool second;
        const char* secondName;
    };
    const Conflict conflicts[] = {
        {options.ddsControl, "DDSControl", options.preferPcieConnection, "PreferPCIeConnection"},
        {options.ddsControl, "DDSControl", options.simulate, "Simulate"},
        {options.ddsData, "DDSData", options.preferPcieConnection, "PreferPCIeConnection"},
        {options.ddsData, "DDSData", options.simulate, "Simulate"},
    };
    for (const Conflict& c : conflicts) {
        if (c.first && c.second)
            throw Refusal(errorStore, E_HALQDSA_CONFIGURATION_CONFLICT, c.firstName, "True", c.secondName, "True");
    }
    // The DDS data path is built on the DDS transport's participant; over HTTP there is none,
    // and a session object keeps the transport its first Initialize chose.
    const bool keptHttp = clientManager && dynamic_cast<DDSClientManager*>(clientManager.get()) == nullptr;
    if (options.ddsData && (!options.ddsControl || keptHttp))
        throw Refusal(errorStore, E_HALQDSA_CONFIGURATION_CONFLICT, "DDSData", "True", "DDSControl", "False");
}

void ImpHalqInherent::CreateClientManager()
{
    // A manager made by an earlier Initialize is kept with its transport, whatever DDSControl says now.
    if (clientManager)
        return;
    if (options.ddsControl) {
        SetDdsLogLevel(options.ddsLogLevel);
        if (options.ddsNetworkInterface.empty())
            options.ddsNetworkInterface = FindLocalIPAddress();
        clientManager = std::make_unique<DDSClientManager>(this, options.ddsDomainId, options.ddsNetworkInterface);
        return;
    }
    clientManager = std::make_unique<HTTPClientManager>(this);
}

void ImpHalqInherent::ConnectResource(const std::string& resourceName)
{
    clientManager->simulate = options.simulate;
    TextList entries = SplitResourceString(resourceName);
    clientManager->connect(entries);
    allCardsGroup = clientManager->allCardsGroup;
    BuildPlatformGroup();
}

void ImpHalqInherent::CheckDdsData()
{
    const TextList& hosts = clientManager->hosts;
    const int32_t liveHosts =
        hosts.empty() ? 0 : static_cast<int32_t>(hosts.size()) - static_cast<int32_t>(clientManager->failedHosts.size());
    const int32_t ddsHosts = CountDdsEnabledHosts();

    if (options.ddsData && liveHosts > 0) {
        if (!options.dataReaderEnabled)
            throw Refusal(errorStore, E_HALQDSA_CONFIGURATION_CONFLICT, "DDSData", "True", "DataReaderEnabled", "False");
        if (ddsHosts != liveHosts)
            throw Refusal(errorStore, E_HALQDSA_INTERNAL, "DDS not enabled on device");
        // RefuseConflictingOptions left only the DDS transport here.
        auto& dds = dynamic_cast<DDSClientManager&>(*clientManager);
        ddsDataReceiver.reset();
        ddsDataReceiver = new DDSDataReceiver(errorStore, dds.ddsParticipant->participant);
        return;
    }
    // Without the data path an earlier receiver would still steer the streams, Initiate and Read
    // onto DDS.
    ddsDataReceiver.reset();
    if (options.dataReaderEnabled && SupportsDdsData() && ddsHosts > 0 && CountCardsWithoutDdsStream() > 0)
        throw Refusal(errorStore, E_HALQDSA_INTERNAL,
                      "DDS data required on device, but DriverSetup does not contain this option");
}

int32_t ImpHalqInherent::CountDdsEnabledHosts()
{
    const TextList& failed = clientManager->failedHosts;
    // A failed host is kept without the port its resource entry named; a host served over the
    // protocol is also known by its cards' host text, port included, and has no HTTP to ask.
    const auto servedOverLnp = [this](const std::string& host) {
        for (const auto& entry : clientManager->lnpCards)
            if (entry.first.compare(0, entry.first.find('/'), host) == 0)
                return true;
        return false;
    };
    TextList urls;
    for (const std::string& host : clientManager->hosts)
        if (std::find(failed.begin(), failed.end(), host) == failed.end() && !servedOverLnp(host))
            urls.push_back(host + "/dds/enabled");
    // The first failure in host order other than a 404 is raised. Over HTTP the hosts are asked
    // at once; another road asks them in turn and stops there, so that a dead host's time-out is
    // paid once.
    const bool together = dynamic_cast<HTTPClientManager*>(clientManager.get()) != nullptr && !clientManager->simulate;
    ValueList values(urls.size());
    ReadFailures failures(urls.size());
    if (together)
        GetUrlsEach(*clientManager, urls, values, failures);
    int32_t count = 0;
    for (size_t i = 0; i < urls.size(); ++i) {
        try {
            if (failures[i])
                std::rethrow_exception(failures[i]);
            if (!together)
                clientManager->getUrl(urls[i], values[i]);
        } catch (const zure::BadTransfer& failure) {
            if (HasStatus(failure, 404))
                continue;
            throw;
        }
        if (values[i].toBool())
            ++count;
    }
    return count;
}

int32_t ImpHalqInherent::CountCardsWithoutDdsStream()
{
    TextList urls;
    for (const std::string& card : clientManager->cards)
        urls.push_back(card + "common/stream/enable_dds");
    ValueList values;
    ReadFailures failures;
    GetUrlsEach(*clientManager, urls, values, failures);
    int32_t count = 0;
    for (const std::exception_ptr& failure : failures) {
        if (!failure)
            continue;
        try {
            std::rethrow_exception(failure);
        } catch (const zure::BadTransfer& transfer) {
            if (HasStatus(transfer, 404))
                ++count;
        }
    }
    return count;
}

namespace {

// Where a card's platform is looked for: its host's card listing and the controller entry's name.
struct PlatformSearch {
    std::string base;
    std::string slotName;
    bool operator==(const PlatformSearch& other) const
    {
        return base == other.base && slotName == other.slotName;
    }
};

PlatformSearch PlatformSearchOf(const std::string& cardPath)
{
    return {cardPath.substr(0, cardPath.find("card/")) + "card/",
            cardPath.find("inst0") != std::string::npos ? "inst0" : "slot0_1"};
}

} // namespace

std::string ImpHalqInherent::FindPlatformPath(const std::string& cardPath)
{
    std::vector<PlatformFound> found = FindPlatformPaths(TextList{cardPath});
    if (found.front().failure)
        std::rethrow_exception(found.front().failure);
    return found.front().path;
}

std::vector<ImpHalqInherent::PlatformFound> ImpHalqInherent::FindPlatformPaths(const TextList& cardPaths)
{
    // The cards of one host share one search; the hosts' listings go out together, then every
    // host's probes.
    std::vector<PlatformSearch> searches;
    std::vector<size_t> searchOf;
    for (const std::string& card : cardPaths) {
        const PlatformSearch search = PlatformSearchOf(card);
        const auto known = std::find(searches.begin(), searches.end(), search);
        searchOf.push_back(static_cast<size_t>(known - searches.begin()));
        if (known == searches.end())
            searches.push_back(search);
    }
    std::vector<PlatformFound> results(searches.size());

    std::vector<ValueList> listings(searches.size());
    if (dynamic_cast<HTTPClientManager*>(clientManager.get()) != nullptr && !clientManager->simulate) {
        TextList bases;
        for (const PlatformSearch& search : searches)
            bases.push_back(search.base);
        ValueList values;
        ReadFailures failures;
        GetUrlsEach(*clientManager, bases, values, failures);
        for (size_t s = 0; s < searches.size(); ++s) {
            results[s].failure = failures[s];
            if (!failures[s])
                listings[s].push_back(std::move(values[s]));
        }
    } else {
        // Another road may answer a listing with several values.
        for (size_t s = 0; s < searches.size(); ++s) {
            try {
                clientManager->getUrlValues(searches[s].base, listings[s]);
            } catch (...) {
                results[s].failure = std::current_exception();
            }
        }
    }

    // The listed cards are probed at once, up to the first "_platform" element, and the first in
    // listing order that answers is the platform. Search s probes candidates [firsts[s],
    // firsts[s + 1]).
    TextList candidates;
    std::vector<size_t> firsts;
    std::vector<std::string> named(searches.size());
    for (size_t s = 0; s < searches.size(); ++s) {
        firsts.push_back(candidates.size());
        if (results[s].failure)
            continue;
        const std::string& base = searches[s].base;
        try {
            std::vector<std::string> elements;
            for (const zure::Object& listing : listings[s]) {
                if (listing.kind() != zure::Object::array)
                    throw zure::BadAccess(listing.kind(), zure::Object::array);
                for (const zure::Object& element : listing.elements())
                    elements.push_back(element.stringRef());
            }
            for (const std::string& element : elements) {
                if (element.size() > 1 && element.back() == '/') {
                    candidates.push_back(base + element + "platform/");
                } else if (element.find("_platform") != std::string::npos) {
                    named[s] = base + searches[s].slotName + "/platform/";
                    break;
                } else if (options.ddsControl && !element.empty()) {
                    // A DDS node lists the chassis's entries by name, without the "/" of a directory.
                    candidates.push_back(base + element + "/platform/");
                }
            }
        } catch (...) {
            results[s].failure = std::current_exception();
            candidates.resize(firsts[s]);
        }
    }
    firsts.push_back(candidates.size());

    ValueList probes;
    ReadFailures failures;
    GetUrlsEach(*clientManager, candidates, probes, failures, true);
    for (size_t s = 0; s < searches.size(); ++s) {
        if (results[s].failure)
            continue;
        try {
            for (size_t i = firsts[s]; i < firsts[s + 1] && results[s].path.empty(); ++i) {
                try {
                    if (ReadDelivered(failures[i]))
                        results[s].path = candidates[i];
                } catch (const zure::BadAccess&) {
                }
            }
        } catch (...) {
            results[s].failure = std::current_exception();
            continue;
        }
        if (results[s].path.empty())
            results[s].path = named[s].empty() ? searches[s].base : named[s];
    }

    std::vector<PlatformFound> out;
    for (const size_t s : searchOf)
        out.push_back(results[s]);
    return out;
}

void ImpHalqInherent::BuildPlatformGroup()
{
    TextList named;
    for (const std::string& card : clientManager->cards)
        if (clientManager->cardSlotNames.count(card) != 0)
            named.push_back(card);
    const std::vector<PlatformFound> found = FindPlatformPaths(named);
    TextList platforms;
    for (const PlatformFound& card : found) {
        std::string platform;
        try {
            if (card.failure)
                std::rethrow_exception(card.failure);
            platform = card.path;
        } catch (const zure::BadTransfer&) {
            continue;
        } catch (const zure::BadAccess&) {
            continue;
        } catch (const InternalException&) {
            continue;
        }
        if (!platform.empty() && std::find(platforms.begin(), platforms.end(), platform) == platforms.end())
            platforms.push_back(std::move(platform));
    }
    platformGroup = clientManager->addAddressGroup(platforms);
}

int32_t ImpHalqInherent::Close()
{
    functionLogger.logCall("ImpHalqInherent::Close");
    try {
        RequireConnection(*this);
        // Left on, the DDS stream this session switched on would keep the data ports of the
        // module's next session silent. Only here, not at the session's destruction: the process
        // may be ending, with the DDS entities already gone.
        if (ddsDataReceiver && cardStreamsMayBeOn) {
            try {
                DisableCardStreams();
            } catch (...) {
            }
        }
        try {
            ShutdownChildren();
        } catch (...) {
        }
        functionLogger.close();
        selfTestLogger.close();
        if (clientManager) {
            clientManager->closeLnpClient();
            clientManager->reset();
        }
        state->initialized = false;
    } catch (...) {
        TranslateOperationFailure(*this, Ladder::I, {});
    }
    return errorStore.checkThreadErrors();
}

void ImpHalqInherent::WaitWithLockLetGo(const std::function<void()>& wait)
{
    if (waitWithLockLetGo)
        waitWithLockLetGo(wait);
    else
        wait();
}

void ImpHalqInherent::ReadGroupBooleanFiltered(int32_t group, const std::string& filter, const std::string& path,
                                               bool& value)
{
    zure::Object answer;
    clientManager->getGroupFiltered(group, filter, path, answer);
    value = answer.toBool();
}
