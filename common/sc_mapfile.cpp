#include "sc_mapfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

extern "C" {

void* SCOpenMapFile(const char* path, int mode, size_t size, SCMAPFILE** record) {
    if (path == nullptr || record == nullptr || (mode != SC_MAP_READ && mode != SC_MAP_READWRITE))
        return nullptr;
    bool write = mode == SC_MAP_READWRITE;
    int fd = open(path, write ? (O_RDWR | O_CREAT | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC), 0644);
    if (fd < 0)
        return nullptr;
    if (write) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET; // start 0, length 0: the whole file, however it grows
        if (fcntl(fd, F_OFD_SETLK, &lock) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            close(fd);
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
