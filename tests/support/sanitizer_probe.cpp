// A program with the faults the sanitizer build must catch, for the test of
// run_sanitized.sh: it commits the fault named by its first argument, in
// itself or, with "child" as the second, in a copy of itself that it starts
// and whose end it ignores (as a test that only looks at a child's output
// would).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Kept out of the optimiser's sight, so that each fault really happens.
volatile int g_size = 8;
volatile int g_index = 8;
volatile int g_big = 2147483647;
void* volatile g_kept = nullptr;

int Commit(const std::string& fault)
{
    if (fault == "none") {
        char* p = static_cast<char*>(std::malloc(8));
        std::memset(p, 0, 8);
        std::free(p);
        return 0;
    }
    if (fault == "overflow") {
        // A size known only at run time: AddressSanitizer, not the
        // compiler's object-size check, is to find the write past the end.
        char* p = new char[size_t(g_size)];
        g_kept = p;
        p[g_index] = 1;
        g_kept = nullptr;
        delete[] p;
        return 0;
    }
    if (fault == "use-after-free") {
        int* p = static_cast<int*>(std::malloc(sizeof(int)));
        std::free(p);
        const int value = *p;
        return value == 12345 ? 3 : 0;
    }
    if (fault == "leak") {
        g_kept = std::malloc(64);
        g_kept = nullptr;
        return 0;
    }
    if (fault == "signed-overflow") {
        const int sum = g_big + 1;
        return sum == 0 ? 1 : 0;
    }
    std::fprintf(stderr, "unknown fault %s\n", fault.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (argc > 2 && std::string(argv[2]) == "child") {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", argv[0], argv[1], static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return 0;
    }
    return Commit(argv[1]);
}
