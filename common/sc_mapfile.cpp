#include "sc_mapfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" {

void* SCOpenMapFile(const char* path, int mode, size_t size, SCMAPFILE** record) {
    if (path == nullptr || record == nullptr || (mode != SC_MAP_READ && mode != SC_MAP_READWRITE))
        return nullptr;
    bool write = mode == SC_MAP_READWRITE;
    bool created = false;
    int fd = -1;
    if (write) {
        fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = open(path, O_RDWR | O_CLOEXEC);
    } else {
        fd = open(path, O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return nullptr;
    if (write) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET; // start 0, length 0: the whole file, however it grows
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            close(fd);
            return nullptr;
        }
        // The blocks are reserved before the view exists: a store into a page that the file
        // system cannot back would kill the process (SIGBUS) instead of failing here.
        int reserved = -1;
        if (ftruncate(fd, static_cast<off_t>(size)) == 0)
            reserved = size == 0 ? 0 : posix_fallocate(fd, 0, static_cast<off_t>(size));
        if (reserved != 0) {
            int error = reserved > 0 ? reserved : errno;
            if (created)
                unlink(path); // a file made only now leaves nothing behind
            close(fd);
            errno = error;
            return nullptr;
        }
    } else {
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            close(fd);
            return nullptr;
        }
        size = static_cast<size_t>(st.st_size);
    }
    void* view =
        size == 0 ? MAP_FAILED : mmap(nullptr, size, write ? (PROT_READ | PROT_WRITE) : PROT_READ, MAP_SHARED, fd, 0);
    auto* map = view == MAP_FAILED ? nullptr : static_cast<SCMAPFILE*>(std::malloc(sizeof(SCMAPFILE)));
    if (map == nullptr) {
        if (view != MAP_FAILED)
            munmap(view, size);
        close(fd);
        return nullptr;
    }
    *map = {fd, size, view};
    *record = map;
    return view;
}

int SCCloseMapFile(SCMAPFILE* record) {
    if (record == nullptr)
        return -1;
    munmap(record->view, record->size);
    close(record->fd);
    std::free(record);
    return 0;
}

} // extern "C"
