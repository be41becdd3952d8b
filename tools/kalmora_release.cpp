// kalmora-release: what the publisher of Kalmora runs to make a release.
//
//   kalmora-release keygen [--dir DIR]
//       writes DIR/kalmora-release.secret (owner only) and
//       DIR/kalmora-release.pub, and prints the public key: the value of
//       update_publisher_key on the shops' computers.
//   kalmora-release sign FILE --key SECRET_FILE
//       writes FILE.sig, the detached signature the program checks.
//   kalmora-release feed --build N --version V --url PATH [--platform linux|windows]
//       prints the latest.json that announces the release.

#include <sodium.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns 2, while fail returns 1, so a calling script can tell a wrong command line from a
// command that could not do its work; main passes both on as the exit status.
int usage()
{
    std::cerr << "usage:\n"
                 "  kalmora-release keygen [--dir DIR]\n"
                 "  kalmora-release sign FILE --key SECRET_FILE\n"
                 "  kalmora-release feed --build N --version V --url PATH [--platform linux|windows]\n";
    return 2;
}

int fail(const std::string& message)
{
    std::cerr << "kalmora-release: " << message << "\n";
    return 1;
}

// --name value pairs after the positional arguments.
bool options(int argc, char** argv, int first, std::map<std::string, std::string>& out,
             std::vector<std::string>& positional)
{
    // Options and positional arguments may come in any order, so "sign a.bin --key k" and "sign
    // --key k a.bin" parse alike.
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return false;
            // The next argument is taken as the value whatever it looks like, and the increment
            // keeps it out of positional. A repeated option keeps its last value.
            out[arg.substr(2)] = argv[++i];
        } else {
            positional.push_back(arg);
        }
    }
    return true;
}

std::string toHex(const unsigned char* bytes, std::size_t size)
{
    // sodium_bin2hex also writes a terminating NUL, so 32 bytes need 65 characters; pop_back then
    // leaves the 64 digits.
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

bool writeFile(const std::string& path, const std::string& content, mode_t mode)
{
    // The mode given to open is cut by the umask and ignored for a file that already exists, hence
    // the fchmod that follows.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    ::fchmod(fd, mode);
    // A short write counts as failure and skips the fsync.
    const bool ok = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size())
        && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when the write failed.
    return ::close(fd) == 0 && ok;
}

bool readFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    content.assign(std::istreambuf_iterator<char>(in), {});
    // Reaching the end of the file does not set badbit; only a real read error does.
    return !in.bad();
}

int keygen(const std::map<std::string, std::string>& opts)
{
    const std::string dir = opts.count("dir") ? opts.at("dir") : ".";
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    const std::string secretPath = dir + "/kalmora-release.secret";
    const std::string publicPath = dir + "/kalmora-release.pub";
    struct stat existing;
    // writeFile truncates, so without this check a second keygen would destroy the key whose
    // public half the shops' computers already hold.
    if (::stat(secretPath.c_str(), &existing) == 0)
        return fail(secretPath + " already exists; remove it first to make a new key");
    const bool ok = writeFile(secretPath, toHex(sk, sizeof sk) + "\n", 0600)
        && writeFile(publicPath, toHex(pk, sizeof pk) + "\n", 0644);
    sodium_memzero(sk, sizeof sk);
    if (!ok)
        return fail("cannot write the key files in " + dir + ": " + std::strerror(errno));
    std::cout << toHex(pk, sizeof pk) << "\n";
    return 0;
}

int sign(const std::vector<std::string>& positional, const std::map<std::string, std::string>& opts)
{
    if (positional.size() != 1 || !opts.count("key"))
        return usage();
    std::string secretHex;
    if (!readFile(opts.at("key"), secretHex))
        return fail("cannot read the secret key " + opts.at("key"));
    // keygen ends the file with a newline, which sodium_hex2bin would reject because it is given
    // no characters to ignore.
    while (!secretHex.empty() && (secretHex.back() == '\n' || secretHex.back() == '\r' || secretHex.back() == ' '))
        secretHex.pop_back();
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    std::size_t length = 0;
    // A shorter run of valid hex decodes without error, so the length must be compared as well.
    if (sodium_hex2bin(sk, sizeof sk, secretHex.data(), secretHex.size(), nullptr, &length, nullptr) != 0
        || length != sizeof sk) {
        sodium_memzero(secretHex.data(), secretHex.size());
        return fail("the secret key file is not a key made by keygen");
    }
    sodium_memzero(secretHex.data(), secretHex.size());

    std::ifstream in(positional[0], std::ios::binary);
    if (!in) {
        sodium_memzero(sk, sizeof sk);
        return fail("cannot read " + positional[0]);
    }
    // The multi-part API signs a hash of the data, so large files need not fit in memory. Such a
    // signature verifies only through the matching init, update and final_verify calls, not
    // through crypto_sign_verify_detached.
    crypto_sign_state state;
    crypto_sign_init(&state);
    std::vector<char> chunk(1 << 20);
    // The last read usually comes up short and ends the loop, but gcount still reports its bytes:
    // 2.5 MiB arrives as 1, 1 and 0.5 MiB.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (in.gcount() > 0)
            crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                               static_cast<unsigned long long>(in.gcount()));
    }
    // The loop ends on a read error as well as at the end of the file; signing after an error
    // would cover only part of it.
    if (in.bad()) {
        sodium_memzero(sk, sizeof sk);
        return fail("cannot read " + positional[0]);
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_final_create(&state, signature, nullptr, sk);
    sodium_memzero(sk, sizeof sk);
    const std::string out = positional[0] + ".sig";
    // The signature is raw bytes that may include zeros, so the string is built with an explicit
    // length.
    if (!writeFile(out, std::string(reinterpret_cast<char*>(signature), sizeof signature), 0644))
        return fail("cannot write " + out);
    std::cout << out << "\n";
    return 0;
}

int feed(const std::map<std::string, std::string>& opts)
{
    if (!opts.count("build") || !opts.count("version") || !opts.count("url"))
        return usage();
    const std::string platform = opts.count("platform") ? opts.at("platform") : "linux";
    if (platform != "linux" && platform != "windows")
        return fail("the platform is linux or windows");
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old value would look like an
    // error.
    errno = 0;
    const long long build = std::strtoll(opts.at("build").c_str(), &end, 10);
    // Rejects an empty value, trailing text such as "12a", where end stops at the "a", and
    // negative numbers.
    if (errno != 0 || end == opts.at("build").c_str() || *end != '\0' || build < 0)
        return fail("the build is a whole number");
    // ordered_json prints keys in the order they are added; the default json type would sort them.
    nlohmann::ordered_json release;
    release["build"] = build;
    release["version"] = opts.at("version");
    release["url"] = opts.at("url");
    nlohmann::ordered_json document;
    document[platform] = release;
    std::cout << document.dump(2) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure. It must run before the other libsodium calls.
    if (sodium_init() < 0)
        return fail("libsodium could not start");
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::map<std::string, std::string> opts;
    std::vector<std::string> positional;
    if (!options(argc, argv, 2, opts, positional))
        return usage();
    // keygen and feed take no positional arguments, so a stray one leads to the usage text; sign
    // checks its own count.
    if (command == "keygen" && positional.empty())
        return keygen(opts);
    if (command == "sign")
        return sign(positional, opts);
    if (command == "feed" && positional.empty())
        return feed(opts);
    return usage();
}
