console.log("main " + LIB_NAME);
