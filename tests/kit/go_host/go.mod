module orvagohost

go 1.19
