print("ok");
