/*
 * Runs the generate command from the dispatcher to the saved file. A test first saves a key and a
 * policy with connect, then sets the fake's next answer, then calls generate. What happened is
 * read from four places: the reply, the requests the fake recorded, the files in the Files folder
 * and the day's request count. The count and the request log together show whether a refusal came
 * before or after sending, because a request that was sent is counted even when its answer is an
 * error.
 */
#include "common/base64.h"
#include "media/media_generate.h"
#include "media/media_settings.h"
#include "media_fixture.h"
#include "common/http_client.h"
#include "fakes/tls_front.h"
#include "platform/whole_file.h"

#include <sys/stat.h>

namespace zantro::media::testing {
namespace {

using fakes::FakeResponse;

class MediaGenerate : public MediaFixture {
protected:
    // The ASSERT returns only from this helper, so after a failed save the test still runs on. The
    // key text is searched for later in the headers sent to the storage host.
    void connect(Json enabled, std::uint64_t per_day = 20) { ASSERT_TRUE(save("gen_key", policy(std::move(enabled), per_day))); }
    Result<Json> generate(const std::string& operation, Json input) {
        return call("zantro_elevenlabs_generate", Json{{"operation", operation}, {"input", std::move(input)}});
    }
    std::uint64_t today() { return (*call("zantro_elevenlabs_status"))["requestsToday"].get<std::uint64_t>(); }
    // The cap of 64 << 20 is 64 MiB, well above the files read here. A failed read is recorded and
    // gives an empty string, so the caller's comparison fails too.
    std::string file_box_bytes(const std::string& name) {
        auto bytes = platform::read_regular_file(data_folder() / "Files" / name, 64 << 20);
        EXPECT_TRUE(bytes) << name;
        return bytes ? std::string(bytes->begin(), bytes->end()) : "";
    }
};

const Json kSpeech = Json{{"text", "Hello"}, {"voiceId", "voice1"}};

TEST_F(MediaGenerate, SpeechLandsInTheFileBoxRootAndCounts) {
    connect({"text-to-speech"});
    // The explicit length 6 is needed because the literal holds a zero byte; without it the string
    // would end after ID3.
    const std::string audio = std::string("ID3\x00\x01\xff", 6) + std::string(4096, 'a');
    m_fake.answer("/v1/text-to-speech/voice1", FakeResponse{200, audio, {{"Content-Type", "audio/mpeg; codec=mp3"}}});
    auto reply = generate("text-to-speech", kSpeech);
    ASSERT_TRUE(reply) << reply.error();
    const std::string name = (*reply)["fileBoxPath"];
    // The name is the 11 characters of the prefix, 32 generated characters and the 4 of the
    // extension, 47 in all.
    EXPECT_TRUE(name.starts_with("elevenlabs-") && name.ends_with(".mp3") && name.size() == 11 + 32 + 4) << name;
    // The codec parameter of the Content-Type header is dropped from the reported type.
    EXPECT_EQ((*reply)["mime"], "audio/mpeg");
    EXPECT_EQ((*reply)["bytes"], audio.size());
    EXPECT_EQ(file_box_bytes(name), audio);
    const auto sent = m_fake.requests().back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/text-to-speech/voice1?output_format=mp3_44100_128");
    // nlohmann::json keeps object keys sorted, so model_id comes before text whatever order the
    // code adds them in.
    EXPECT_EQ(sent.body, R"({"model_id":"eleven_multilingual_v2","text":"Hello"})");
    EXPECT_EQ(today(), 1u);

    m_fake.answer("/v1/text-to-speech/voice1", FakeResponse{200, "RIFF", {{"Content-Type", "audio/wav"}}});
    EXPECT_EQ(generate("text-to-speech", kSpeech).error(), "Unexpected ElevenLabs audio format.");
    m_fake.answer("/v1/text-to-speech/voice1", FakeResponse{401, ""});
    EXPECT_EQ(generate("text-to-speech", kSpeech).error(), "ElevenLabs rejected the API key.");
    // The wrong audio type and the rejected key are found only in the answer, after sending, so
    // both count: 1 + 2 = 3.
    EXPECT_EQ(today(), 3u);
}

TEST_F(MediaGenerate, RefusalsBeforeSendingCostNothing) {
    // Nothing has been saved yet, and that gives a different message from a capability that is
    // switched off.
    EXPECT_EQ(generate("music", Json{{"prompt", "x"}}).error(), "Configure ElevenLabs in Settings → AI API.");
    connect({"music", "speech-to-text"}, 2);
    // Taken after connect, so anything that saving the key may send does not disturb the
    // comparisons below.
    const auto sent_before = m_fake.requests().size();
    EXPECT_EQ(generate("text-to-speech", kSpeech).error(), "Enable this ElevenLabs capability in Settings → AI API first.");
    // Operation names are matched with their case: Music is not the enabled music.
    EXPECT_EQ(generate("Music", Json{{"prompt", "x"}}).error(), "Enable this ElevenLabs capability in Settings → AI API first.");
    EXPECT_EQ(generate("music", Json{{"prompt", "x"}, {"durationMs", 2999}}).error(), "Music duration must be 3–120 seconds.");
    // This test makes no Files folder. With the folder in place, a missing file gives another
    // message, as the upload test shows.
    EXPECT_EQ(generate("speech-to-text", Json{{"fileBoxPath", "clip.mp3"}}).error(), "File Box unavailable.");
    EXPECT_EQ(m_fake.requests().size(), sent_before);
    EXPECT_EQ(today(), 0u);

    // The limit: the third request of the day is refused and not sent.
    m_fake.answer("/v1/music", FakeResponse{500, "busy"});
    // Both failed requests use up the limit of 2 set by connect, since an HTTP 500 still counts as
    // sent.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(generate("music", Json{{"prompt", "x"}}).error(),
                  "ElevenLabs returned HTTP 500. A failed generation may still consume credits; check your account before "
                  "retrying.");
    }
    EXPECT_EQ(generate("music", Json{{"prompt", "x"}}).error(), kDailyLimitReached);
    EXPECT_EQ(m_fake.requests().size(), sent_before + 2);
    EXPECT_EQ(today(), 2u);

    // After a disconnect the capability is gone with the key.
    ASSERT_TRUE(call("zantro_elevenlabs_disconnect"));
    EXPECT_EQ(generate("music", Json{{"prompt", "x"}}).error(), "Enable this ElevenLabs capability in Settings → AI API first.");
}

TEST_F(MediaGenerate, VoicePreviewsAreCutToFiveAndSaved) {
    connect({"voice-design"});
    Json previews = Json::array();
    for (int i = 0; i < 7; ++i) {
        // The number in the audio text ties a saved file to its preview, so the loop below also
        // proves that the order is kept.
        const std::string audio = "preview-" + std::to_string(i);
        previews.push_back(Json{{"generated_voice_id", "g" + std::to_string(i)},
                                {"audio_base_64", base64::encode(std::span(reinterpret_cast<const std::uint8_t*>(audio.data()), audio.size()))}});
    }
    m_fake.answer("/v1/text-to-voice/design", FakeResponse{200, Json{{"previews", previews}, {"text", "t"}}.dump()});
    auto reply = generate("voice-design", Json{{"description", "A calm and deep narrator"}});
    ASSERT_TRUE(reply) << reply.error();
    ASSERT_EQ((*reply)["previews"].size(), 5u);
    EXPECT_EQ((*reply)["text"], "t");
    for (int i = 0; i < 5; ++i) {
        const Json& entry = (*reply)["previews"][i];
        // The encoded audio is taken out of the entry and replaced by an audio object that names
        // the saved file.
        EXPECT_FALSE(entry.contains("audio_base_64"));
        EXPECT_EQ(entry["generated_voice_id"], "g" + std::to_string(i));
        EXPECT_EQ(file_box_bytes(entry["audio"]["fileBoxPath"]), "preview-" + std::to_string(i));
    }

    // The third preview is broken: the first two files stay.
    previews[2]["audio_base_64"] = "not base64!";
    m_fake.answer("/v1/text-to-voice/design", FakeResponse{200, Json{{"previews", previews}}.dump()});
    EXPECT_EQ(generate("voice-design", Json{{"description", "A calm and deep narrator"}}).error(), "Invalid preview audio.");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(data_folder() / "Files")) files += entry.is_regular_file();
    // Five files from the first reply and two written before the broken preview make 7. The error
    // does not remove what was already saved.
    EXPECT_EQ(files, 7u);
}

// The storage host is reached over real TLS: a fake behind a certificate for
// that name, which this test alone trusts.
TEST_F(MediaGenerate, AFinishedDubDownloadsOverTlsIntoTheFileBox) {
    connect({"dubbing"});
    // Speaks plain HTTP; the TLS front ahead of it presents the certificate and passes the
    // requests on.
    fakes::HttpServer storage;
    fs::create_directories(m_root / "tls");
    fs::create_directories(m_root / "other-tls");
    fakes::TlsFront front(std::string(kDubbingStorageHost), storage.port(), m_root / "tls");
    // Serves only for its certificate authority file, which is used at the end as the wrong one to
    // trust. The separate folders keep the files of the two fronts apart.
    fakes::TlsFront stranger("other.example", storage.port(), m_root / "other-tls");
    // The routes outlive the test object and TearDown does not clear them. The destructor also
    // runs when an ASSERT leaves the test early, and it runs before the fronts declared above are
    // destroyed.
    struct Unroute {
        ~Unroute() { http::testing::clear_https_routes(); }
    } unroute;
    http::testing::route_https_host(std::string(kDubbingStorageHost), front.port(), front.ca_file().string());

    const Json result{{"action", "result"}, {"projectId", "p1"}, {"languageId", "es"}};
    const Json completed{{"project_id", "p1"},
                         {"language_id", "es"},
                         {"status", "completed"},
                         {"outputs", {{"lossless_audio", "https://storage.googleapis.com/eleven-dubbing/p1/es.flac?sig=s1"}}}};
    m_fake.answer("/v1/dubbing/project/p1/language/es", FakeResponse{200, completed.dump()});
    const std::string audio = "fLaC" + std::string(70'000, '\x07');
    // The route is the bare path, while the recorded target below includes the sig parameter,
    // which must arrive unchanged.
    storage.route("/eleven-dubbing/p1/es.flac", FakeResponse{200, audio, {{"Content-Type", "audio/flac"}}});

    auto reply = generate("dubbing", result);
    ASSERT_TRUE(reply) << reply.error();
    const std::string name = (*reply)["fileBoxPath"];
    // Here the prefix has 15 characters and the extension 5, so the name is 15 + 32 + 5 = 52 long.
    EXPECT_TRUE(name.starts_with("elevenlabs-dub-") && name.ends_with(".flac") && name.size() == 15 + 32 + 5) << name;
    EXPECT_EQ(*reply, Json({{"status", "completed"}, {"fileBoxPath", name}, {"mime", "audio/flac"},
                            {"bytes", audio.size()}, {"projectId", "p1"}, {"languageId", "es"}}));
    EXPECT_EQ(file_box_bytes(name), audio);
    ASSERT_EQ(storage.requests().size(), 1u);
    const auto fetched = storage.requests().front();
    EXPECT_EQ(fetched.target, "/eleven-dubbing/p1/es.flac?sig=s1");
    // The signed address is the whole authorisation: the ElevenLabs key stays home.
    for (const auto& [header, value] : fetched.headers) {
        EXPECT_EQ(value.find("gen_key"), std::string::npos) << header;
    }

    // The address passes the check this time, so the file is requested and then refused because of
    // its type.
    storage.route("/eleven-dubbing/p1/es.flac", FakeResponse{200, "<html>", {{"Content-Type", "text/html"}}});
    EXPECT_EQ(generate("dubbing", result).error(), "Unsupported dubbed audio format.");

    // A certificate that nobody vouches for is no answer at all.
    http::testing::clear_https_routes();
    // The front still shows its own certificate, but only the other authority is trusted, so the
    // handshake fails before any HTTP request.
    http::testing::route_https_host(std::string(kDubbingStorageHost), front.port(), stranger.ca_file().string());
    EXPECT_EQ(generate("dubbing", result).error(), "Cannot download completed dub. The project is retained in ElevenLabs.");
    // The two are the good download and the one with the HTML type; the failed handshake adds
    // none.
    EXPECT_EQ(storage.requests().size(), 2u);
}

TEST_F(MediaGenerate, DubbingStatusAndTheDownloadAddressRule) {
    connect({"dubbing"});
    const Json result{{"action", "result"}, {"projectId", "p1"}, {"languageId", "es"}};
    m_fake.answer("/v1/dubbing/project/p1/language/es", FakeResponse{200, R"({"project_id":"p1","status":"dubbing"})"});
    auto pending = generate("dubbing", result);
    ASSERT_TRUE(pending) << pending.error();
    // Fields missing from the provider's answer appear as null in the reply instead of being left
    // out.
    EXPECT_EQ(*pending, Json({{"projectId", "p1"}, {"languageId", nullptr}, {"status", "dubbing"}, {"error", nullptr}}));
    EXPECT_EQ(m_fake.requests().back().method, "GET");
    EXPECT_TRUE(m_fake.requests().back().body.empty());

    const std::string refused = "Unsupported dubbing output host. Download the result from your ElevenLabs dashboard.";
    // The first entry stands for an answer without any output address. The others show that the
    // rule compares the address strictly: even the default port 443 written out is refused, and so
    // are a user name, a longer host that merely begins with the right one, and another bucket.
    const std::vector<std::pair<Json, std::string>> outputs = {
        {nullptr, "Dubbing output is not available yet."},
        {"not a url", "Invalid dubbing output URL."},
        {"http://storage.googleapis.com/eleven-dubbing/a.wav", refused},
        {"https://storage.googleapis.com:443/eleven-dubbing/a.wav", refused},
        {"https://user@storage.googleapis.com/eleven-dubbing/a.wav", refused},
        {"https://storage.googleapis.com.evil.example/eleven-dubbing/a.wav", refused},
        {"https://storage.googleapis.com/other-bucket/a.wav", refused},
        {m_fake.base_url() + "/eleven-dubbing/a.wav", refused},
    };
    for (const auto& [address, error] : outputs) {
        Json reply{{"status", "completed"}, {"outputs", Json::object()}};
        if (!address.is_null()) reply["outputs"]["lossless_audio"] = address;
        m_fake.answer("/v1/dubbing/project/p1/language/es", FakeResponse{200, reply.dump()});
        EXPECT_EQ(generate("dubbing", result).error(), error) << address;
    }
    // The last address in the table points at this fake, so a download attempted despite the
    // refusal would show up here.
    for (const auto& request : m_fake.requests()) EXPECT_FALSE(request.target.starts_with("/eleven-dubbing"));
    // The project lookup is itself a counted request, even if the address it returns is refused: 1
    // pending and 8 from the table make 9.
    EXPECT_EQ(today(), 1u + outputs.size());
    EXPECT_TRUE(is_dubbing_output_address("https://storage.googleapis.com/eleven-dubbing/x/y.flac?sig=1"));
}

TEST_F(MediaGenerate, PassedThroughJsonIsLimitedTo100000Bytes) {
    connect({"voice-design"});
    const Json save_voice{{"action", "save"}, {"description", "A calm and deep narrator"}, {"name", "Nora"}, {"generatedVoiceId", "g1"}};
    // {"v":"..."} is 8 bytes around the text.
    m_fake.answer("/v1/text-to-voice", FakeResponse{200, Json{{"v", std::string(100000 - 8, 'x')}}.dump()});
    auto exact = generate("voice-design", save_voice);
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->dump().size(), 100000u);
    // One character more than before: 99,993 plus the 8 around it is 100,001 bytes, just over the
    // limit.
    m_fake.answer("/v1/text-to-voice", FakeResponse{200, Json{{"v", std::string(100000 - 7, 'x')}}.dump()});
    EXPECT_EQ(generate("voice-design", save_voice).error(), "Media result exceeds the tool response limit. Check provider history.");
    m_fake.answer("/v1/text-to-voice", FakeResponse{200, "<html>"});
    EXPECT_EQ(generate("voice-design", save_voice).error(), "Invalid ElevenLabs response.");
    // Leads the client away from the fake to a loopback port where no listener is expected, so the
    // request fails without an HTTP status.
    point_at("http://127.0.0.1:9");
    EXPECT_EQ(generate("voice-design", save_voice).error(),
              "ElevenLabs request interrupted. Check provider history before retrying.");
}

TEST_F(MediaGenerate, UploadsComeOnlyFromRegularFileBoxFiles) {
    connect({"speech-to-text", "voice-cloning"});
    const fs::path box = data_folder() / "Files";
    // A folder with a media name, to show that the extension alone does not make an upload
    // acceptable.
    fs::create_directories(box / "voice.mp3");
    // Length 10 takes the nine characters of the literal and its closing zero byte. The recording
    // thus holds zero bytes and a line break with two dashes, which looks like the start of a
    // multipart delimiter and must pass through unchanged.
    const std::string recording = std::string("RIFF\0\r\n--", 10) + "wave";
    std::ofstream(box / "Take.WAV", std::ios::binary) << recording;
    std::ofstream(box / "empty.mp3", std::ios::binary);
    std::ofstream(box / "notes.txt") << "hello";
    std::ofstream(m_root / "outside.mp3") << "outside";
    fs::create_symlink(m_root / "outside.mp3", box / "link.mp3");
    // A named pipe without a writer would block an ordinary open for reading, so this case also
    // shows that the command does not hang.
    ASSERT_EQ(::mkfifo((box / "clip.mp3").c_str(), 0600), 0);
    {
        // Exactly 16 MiB, 16,777,216 bytes, and one byte more. The inner block closes both
        // streams, so the data is on disk before the uploads start.
        std::ofstream exact(box / "exact.mp3", std::ios::binary);
        exact << std::string(16 * 1024 * 1024, 'e');
        std::ofstream over(box / "over.mp3", std::ios::binary);
        over << std::string(16 * 1024 * 1024 + 1, 'o');
    }
    m_fake.answer("/v1/speech-to-text", FakeResponse{200, R"({"text":"hi"})", {{"Content-Type", "application/json"}}});

    // The extension is recognised despite its capitals. The file is sent as input.wav, so the
    // user's own file name does not leave the machine.
    auto transcript = generate("speech-to-text", Json{{"fileBoxPath", "Take.WAV"}, {"modelId", "scribe_v1"}});
    ASSERT_TRUE(transcript) << transcript.error();
    EXPECT_EQ(*transcript, Json({{"text", "hi"}}));
    const auto first = m_fake.requests().back();
    std::string type;
    for (const auto& [name, value] : first.headers) {
        if (name == "Content-Type" || name == "content-type") type = value;
    }
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=vorlix")) << type;
    const std::string boundary = type.substr(type.find('=') + 1);
    // Six characters of fixed prefix and 32 generated ones.
    EXPECT_EQ(boundary.size(), 6u + 32u);
    // Compares the complete body, which fixes the order of the parts, the line breaks and the
    // closing delimiter.
    EXPECT_EQ(first.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model_id\"\r\n\r\nscribe_v1\r\n--" +
                              boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"input.wav\"\r\n" +
                              "Content-Type: audio/wav\r\n\r\n" + recording + "\r\n--" + boundary + "--\r\n");

    m_fake.answer("/v1/voices/add", FakeResponse{200, R"({"voice_id":"v9"})"});
    auto cloned = generate("voice-cloning", Json{{"name", "Me"}, {"fileBoxPath", "exact.mp3"}});
    ASSERT_TRUE(cloned) << cloned.error();
    const auto second = m_fake.requests().back();
    EXPECT_EQ(second.target, "/v1/voices/add");
    EXPECT_NE(second.body.find("name=\"files\"; filename=\"input.mp3\"\r\nContent-Type: audio/mpeg"), std::string::npos);
    // The first request's boundary must not turn up again, so a new one is made per upload.
    EXPECT_EQ(second.body.find(boundary), std::string::npos);
    const auto counted = today();
    const auto sent = m_fake.requests().size();

    // The folder gets the same message as the file that is too large. The symbolic link and the
    // pipe are answered like a missing path, so the reply does not tell what is there.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"over.mp3", "Media uploads support regular files up to 16 MiB."},
        {"voice.mp3", "Media uploads support regular files up to 16 MiB."},
        {"empty.mp3", "Invalid media file size."},
        {"notes.txt", "Upload an MP3, WAV, M4A, OGG, FLAC, MP4 or WebM file."},
        {"missing.mp3", "Use an existing File Box media path."},
        {"../outside.mp3", "Use an existing File Box media path."},
        {"a\\b.mp3", "Use an existing File Box media path."},
        {"link.mp3", "Use an existing File Box media path."},
        {"clip.mp3", "Use an existing File Box media path."},
    };
    for (const auto& [path, error] : refused) {
        EXPECT_EQ(generate("speech-to-text", Json{{"fileBoxPath", path}}).error(), error) << path;
    }
    // Both numbers are unchanged, so the file is checked before the request is counted or sent.
    EXPECT_EQ(today(), counted);
    EXPECT_EQ(m_fake.requests().size(), sent);
}

}  // namespace
}  // namespace zantro::media::testing
