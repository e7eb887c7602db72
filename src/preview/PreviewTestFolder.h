/*
 * Builds a real folder tree on disk in its constructor and hands out the paths of its three
 * levels: base, project and public. Folders are made first, then files, then links, because
 * writing a file does not create its parent folder. Tests rely on the exact names and contents, so
 * changing an entry can change what they prove.
 */
#pragma once
// A temporary project for the preview tests: a project folder with a
// website-root folder "public" inside, a folder beside the project that must
// never be reached, links leading in and out, secret dot-files and a FIFO.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "platform/testing/TempFolder.h"

namespace pelorin::testing {

class PreviewTestFolder {
  public:
    PreviewTestFolder() {
        // Has to be set first, since projectRoot() and publicRoot() are built from it.
        base_ = temp_.string();
        std::filesystem::create_directories(publicRoot() + "/sub");
        std::filesystem::create_directories(publicRoot() + "/docs");
        std::filesystem::create_directories(publicRoot() + "/.git");
        std::filesystem::create_directories(publicRoot() + "/bare");
        // A folder that bears an index file's name. With the index.htm written beside it below, a
        // lookup that checks only for existence would stop at the folder.
        std::filesystem::create_directories(publicRoot() + "/nested/index.html");
        std::filesystem::create_directories(base_ + "/outside");
        write(publicRoot() + "/index.htm", "<p>index.htm</p>");
        write(publicRoot() + "/home.html", "<p>home</p>");
        write(publicRoot() + "/page.html", "<html><head></head><body>page</body></html>");
        write(publicRoot() + "/a b.html", "space");
        // "%zz" is not a valid percent escape, so this name has to be matched literally.
        write(publicRoot() + "/%zz.html", "literal percent");
        write(publicRoot() + "/style.css", "body { color: red; }");
        // 36 different characters, so a slice shows its own offset: "a" is byte 10 and "z" is byte
        // 35.
        write(publicRoot() + "/sub/data.txt", "0123456789abcdefghijklmnopqrstuvwxyz");
        write(publicRoot() + "/docs/index.html", "<p>docs</p>");
        write(publicRoot() + "/nested/index.htm", "<p>nested</p>");
        write(publicRoot() + "/.env", "SECRET=1");
        write(publicRoot() + "/.env.local", "SECRET=2");
        write(publicRoot() + "/.envrc", "SECRET=3");
        write(publicRoot() + "/.npmrc", "//registry/:_authToken=x");
        write(publicRoot() + "/.htpasswd", "user:hash");
        write(publicRoot() + "/.gitignore", "node_modules");
        write(publicRoot() + "/.git/config", "[core]");
        write(publicRoot() + "/config.pelorin3", "{}");
        write(publicRoot() + "/script.php", "<?php echo 1; ?>");
        write(projectRoot() + "/readme.txt", "project readme");
        write(projectRoot() + "/only-in-project.css", "p{}");
        write(base_ + "/outside/secret.txt", "outside secret");
        symlink(base_ + "/outside/secret.txt", publicRoot() + "/out-link.txt");
        symlink(base_ + "/outside", publicRoot() + "/out-dir");
        // A relative target is resolved from the folder that holds the link: two steps up from
        // public is the base folder, so this reaches the same file as out-link.txt.
        symlink("../../outside/secret.txt", publicRoot() + "/relative-out.txt");
        // Leaves the website root but stays inside the project, unlike the links above.
        symlink(projectRoot() + "/readme.txt", publicRoot() + "/in-project.txt");
        // The link's name looks ordinary while its target is a dot-file, so checking the requested
        // name alone does not reveal it.
        symlink(publicRoot() + "/.env", publicRoot() + "/env-link.txt");
        ::mkfifo((publicRoot() + "/fifo.txt").c_str(), 0600);
    }
    PreviewTestFolder(const PreviewTestFolder&) = delete;
    PreviewTestFolder& operator=(const PreviewTestFolder&) = delete;

    std::string base() const { return base_; }
    std::string projectRoot() const { return base_ + "/project"; }
    std::string publicRoot() const { return base_ + "/project/public"; }

    static void write(const std::string& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

  private:
    // This overload throws when the link cannot be created, which ends the setup at once.
    static void symlink(const std::string& target, const std::string& link) {
        std::filesystem::create_symlink(target, link);
    }

    TempFolder temp_;
    std::string base_;
};

}  // namespace pelorin::testing
