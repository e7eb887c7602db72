var LIB_NAME = "lib";
